/*
 * Turns the verdict of json_shape::excess, run with this module's three limits, into the matching
 * refusal message; None and Text both give nullopt, so neither refuses the body here.
 */
#include "BodyNesting.h"

#include "wire/JsonShape.h"

namespace sandbox {

std::optional<const char *> bodyShapeRefusal(std::string_view body) {
    switch (json_shape::excess(body, {maxBodyNesting, maxBodyValues, maxBodyKeysPerObject})) {
    case json_shape::Excess::None:
    case json_shape::Excess::Text:
        break;
    case json_shape::Excess::Depth:
        return tooDeepBodyMessage;
    case json_shape::Excess::Values:
        return tooManyValuesBodyMessage;
    case json_shape::Excess::Keys:
        return tooManyKeysBodyMessage;
    }
    return std::nullopt;
}

} // namespace sandbox
