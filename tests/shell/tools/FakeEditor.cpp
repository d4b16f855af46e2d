// A stand-in for the outside programs the shell starts (wave editor, control panel). It appends its
// argument vector to the file named by $FAKE_EDITOR_LOG (the count, then one argument a line), after
// it has edited the file named by its first argument, if any: a WAV file with the 44-byte header the
// program writes, whose 16-bit samples it negates. The file is replaced by a rename, as editors do.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t HeaderBytes = 44;

bool NegateSamples(const std::string& Name)
{
    std::ifstream In(Name, std::ios::binary);
    if (!In)
        return false;
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (Bytes.size() < HeaderBytes)
        return false;
    for (std::size_t At = HeaderBytes; At + 1 < Bytes.size(); At += 2) {
        const auto Low = static_cast<std::uint8_t>(Bytes[At]);
        const auto High = static_cast<std::uint8_t>(Bytes[At + 1]);
        const int Sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(Low | (High << 8)));
        const auto Negated = static_cast<std::uint16_t>(static_cast<std::int16_t>(Sample == -32768 ? 32767 : -Sample));
        Bytes[At] = static_cast<char>(Negated & 0xFF);
        Bytes[At + 1] = static_cast<char>(Negated >> 8);
    }
    const std::string Part = Name + ".part";
    {
        std::ofstream Out(Part, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        if (!Out)
            return false;
    }
    return std::rename(Part.c_str(), Name.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool Edited = argc < 2 || NegateSamples(argv[1]);
    if (const char* Log = std::getenv("FAKE_EDITOR_LOG")) {
        std::ofstream Out(Log, std::ios::app);
        Out << argc - 1 << '\n';
        for (int N = 1; N < argc; ++N)
            Out << argv[N] << '\n';
    }
    return Edited ? 0 : 1;
}
