#pragma once
// The sound a simulated sampler holds: deterministic pseudo-random 16-bit words that start with both
// ends of the range, so that a dropped, doubled, shifted or badly coded word shows.

#include <QtGlobal>

#include <vector>

std::vector<qint16> SimSound(quint32 Words, quint32 Seed);
