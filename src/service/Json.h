#pragma once

#include <nlohmann/json.hpp>

// Objects keep the order in which keys were inserted or received: requests go out
// in the order a feature lists its keys and tables are shown in received order.
using Json = nlohmann::ordered_json;
