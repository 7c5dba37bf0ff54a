#pragma once

#include <stdexcept>

namespace morvane::registry {

// A value of another type, a key that cannot be opened, a damaged or unwritable registry file.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace morvane::registry
