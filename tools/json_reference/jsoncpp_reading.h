// The plug-in's JSON reading as it was done with JsonCpp: its reader with the default features behind the
// same acceptance rule, and the same readings on JsonCpp's values. The native lane keeps it as the
// reference that the differential fuzz target and the parse benchmark compare the plug-in's reading with.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace orvel::reference {

// False when the acceptance rule rejects the text or the reader fails (or throws: past its depth limit).
bool ParseWithJsonCpp(const std::string& text, Json::Value& root);

const Json::Value& Member(const Json::Value& value, const char* name);
const Json::Value& Element(const Json::Value& value, size_t index);
size_t Size(const Json::Value& value);
std::string Text(const Json::Value& value);

}  // namespace orvel::reference
