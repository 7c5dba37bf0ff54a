#pragma once

#include "Error.h"

namespace morvane::report {

// A template, dataset, prepared file or export the engine refuses; the text is for the user.
class ReportError : public morvane::Error
{
public:
    using Error::Error;
};

} // namespace morvane::report
