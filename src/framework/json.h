#pragma once
#include <nlohmann/json.hpp>

namespace zelvik {
// Arguments from the page are read as plain json; answers keep their key order.
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;
} // namespace zelvik
