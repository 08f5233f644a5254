#pragma once
// The live (not yet reaped, zombies included) child processes of this test process, by command
// name, read from /proc.
#include <string>

namespace zelvik::test {

int count_children_named(const std::string& comm);

} // namespace zelvik::test
