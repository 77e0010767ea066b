/*
 * Finds a record class's properties by name and fills a record from a JSON object. The fill walks
 * the reply's keys, so a field whose key is missing keeps its value.
 */
#include "frame/Record.h"

#include "platform/base/Json.h"

namespace frame {

std::vector<std::string> RecordClass::propertyNames() const {
    std::vector<std::string> names;
    names.reserve(properties.size());
    for (const auto& p : properties) names.push_back(p.name);
    return names;
}

// The pointer refers into `properties` and holds only until that vector changes; null means no
// such name.
const RecordProperty* RecordClass::find(std::string_view name) const {
    for (const auto& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

void Record::setValuesFromJson(const base::Json& object) {
    if (!object.is_object()) return;
    const RecordClass& info = recordClass();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const RecordProperty* property = info.find(it.key());
        if (!property) continue;
        const base::Json& v = it.value();
        switch (property->kind) {
            case FieldKind::String:
                // Any other kind (null, array, object) counts as absent.
                if (auto s = base::stringValue(v))
                    setValueForKey(property->name, *s);
                else
                    setValueForKey(property->name, std::monostate{});
                break;
            case FieldKind::Bool:
                // Any non-zero integer is true, so 2 sets the field.
                setValueForKey(property->name, base::intValue(v) != 0);
                break;
            case FieldKind::Int:
                setValueForKey(property->name, base::intValue(v));
                break;
            case FieldKind::Double:
                setValueForKey(property->name, base::doubleValue(v));
                break;
            case FieldKind::Data:
                // The string's characters become the bytes undecoded. Another kind, null included,
                // leaves the field as it was, where a text field would be reset.
                if (v.is_string()) setValueForKey(property->name, Blob{v.get<std::string>()});
                break;
        }
    }
}

}  // namespace frame
