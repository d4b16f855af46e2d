/*
 * Starts the program as OstrelEdition and returns RunProgram's exit code.
 */
#include "shell/Edition.h"
#include "shell/ProgramBody.h"

int main(int argc, char** argv)
{
    return RunProgram(OstrelEdition, argc, argv);
}
