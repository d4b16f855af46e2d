/*
 * Keeps the edition in force as a pointer, starting at OstrelEdition; SetEdition swaps it.
 */
#include "shell/Edition.h"

namespace {
const TEdition* Current = &OstrelEdition;
}

const TEdition& CurrentEdition()
{
    return *Current;
}

void SetEdition(const TEdition& Edition)
{
    Current = &Edition;
}
