// Identification of the test taker on the title page; fills candidate.
#pragma once

#include "report/candidate.h"

#include <cstdint>

int16_t identify_candidate();
