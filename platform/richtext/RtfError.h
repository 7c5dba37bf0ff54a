#pragma once

#include "Error.h"

namespace morvane::richtext {

// An RTF text the reader refuses; the text is for the user.
class RtfError : public morvane::Error
{
public:
    using Error::Error;
};

} // namespace morvane::richtext
