#pragma once

#include "Error.h"

namespace morvane::grid {

// A grid file (export, print) could not be written.
class GridError : public Error
{
public:
    using Error::Error;
};

} // namespace morvane::grid
