#pragma once

#include "Error.h"

#include <stdexcept>

namespace morvane::registry {

// A value of another type, a key that cannot be opened, a damaged or unwritable registry file.
class RegistryError : public morvane::Error
{
public:
    using Error::Error;
};

} // namespace morvane::registry
