#pragma once
// The quoting of one argument for a Windows command line, as the Microsoft C run-time parser reads
// it back. Pure text, so both the launch logic and the Windows layer use this one rule.
#include <string>
#include <string_view>

namespace zelvik::util {

// Appends `arg` to `out`: always inside double quotes; n backslashes before a quote become 2n+1
// and the quote, a trailing run becomes 2n.
void quote_windows_arg(std::u16string_view arg, std::u16string& out);

} // namespace zelvik::util
