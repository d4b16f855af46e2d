#pragma once
// Sets (or, with a null value, removes) an environment variable for the life of the object and puts
// the old state back afterwards.

#include <QByteArray>
#include <QString>

class TScopedEnvironment {
public:
    TScopedEnvironment(const char* Name, const QString& Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value.toUtf8());
    }
    ~TScopedEnvironment()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};
