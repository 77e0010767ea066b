// Record: the reflection that lets the per-user store (DataBase) and the reply
// parsers treat a record class's fields by name.
//
// A record class declares its fields once, in declaration order, in a static
// RecordTable beside the fields:
//
//   struct TeacherMode : RecordOf<TeacherMode> {
//       std::optional<std::string> teacherName, portraitUrl;
//       static const RecordTable<TeacherMode>& table() {
//           static const RecordTable<TeacherMode> t = RecordTable<TeacherMode>()
//               .string("teacherName", &TeacherMode::teacherName)
//               .string("portraitUrl", &TeacherMode::portraitUrl);
//           return t;
//       }
//   };
//
// Only the fields a class declares itself are listed, so a table's columns are the
// class's own properties. Text and data fields are optional: unset means null (a
// NULL column, a skipped value), which differs from "". Setting a name the class
// does not have is ignored.
//
// Tables are immutable after construction; records are plain values. Any thread
// may read a table; a record is used by one thread at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/JsonFwd.h"

namespace frame {

enum class FieldKind { String, Bool, Int, Double, Data };

// Bytes of a data field (bound as a blob).
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// A field's value: null, text, boolean, integer, real or bytes.
using RecordValue = std::variant<std::monostate, std::string, bool, long long, double, Blob>;

struct RecordProperty {
    std::string name;
    FieldKind kind;
};

// The ordered list of a record class's own properties.
struct RecordClass {
    std::vector<RecordProperty> properties;
    std::vector<std::string> propertyNames() const;
    const RecordProperty* find(std::string_view name) const;
};

class Record {
public:
    virtual ~Record() = default;
    virtual const RecordClass& recordClass() const = 0;
    // Null for an unset field or a name the class lacks.
    virtual RecordValue valueForKey(std::string_view name) const = 0;
    // False (and nothing changes) for a name the class lacks or a value of another kind.
    virtual bool setValueForKey(std::string_view name, const RecordValue& value) = 0;

    // Sets every key of a reply object that names a field, read with the loose
    // typing of replies (a number for a text field becomes its decimal text; a
    // text for a number field its leading integer). Other keys are ignored, and so
    // is anything that is not an object.
    void setValuesFromJson(const base::Json& object);
};

template <class T>
class RecordTable {
public:
    RecordTable& string(const char* name, std::optional<std::string> T::*member) {
        return add(
            name, FieldKind::String,
            [member](const T& r) -> RecordValue {
                if (!(r.*member)) return std::monostate{};
                return *(r.*member);
            },
            [member](T& r, const RecordValue& v) {
                if (std::holds_alternative<std::monostate>(v)) {
                    (r.*member).reset();
                    return true;
                }
                if (auto s = std::get_if<std::string>(&v)) {
                    r.*member = *s;
                    return true;
                }
                return false;
            });
    }
    RecordTable& boolean(const char* name, bool T::*member) {
        return add(
            name, FieldKind::Bool, [member](const T& r) -> RecordValue { return r.*member; },
            [member](T& r, const RecordValue& v) {
                if (auto b = std::get_if<bool>(&v)) {
                    r.*member = *b;
                    return true;
                }
                if (auto i = std::get_if<long long>(&v)) {
                    r.*member = *i != 0;
                    return true;
                }
                return false;
            });
    }
    RecordTable& integer(const char* name, long long T::*member) {
        return add(
            name, FieldKind::Int, [member](const T& r) -> RecordValue { return r.*member; },
            [member](T& r, const RecordValue& v) {
                if (auto i = std::get_if<long long>(&v)) {
                    r.*member = *i;
                    return true;
                }
                if (auto b = std::get_if<bool>(&v)) {
                    r.*member = *b ? 1 : 0;
                    return true;
                }
                return false;
            });
    }
    RecordTable& real(const char* name, double T::*member) {
        return add(
            name, FieldKind::Double, [member](const T& r) -> RecordValue { return r.*member; },
            [member](T& r, const RecordValue& v) {
                if (auto d = std::get_if<double>(&v)) {
                    r.*member = *d;
                    return true;
                }
                if (auto i = std::get_if<long long>(&v)) {
                    r.*member = double(*i);
                    return true;
                }
                return false;
            });
    }
    RecordTable& data(const char* name, std::optional<Blob> T::*member) {
        return add(
            name, FieldKind::Data,
            [member](const T& r) -> RecordValue {
                if (!(r.*member)) return std::monostate{};
                return *(r.*member);
            },
            [member](T& r, const RecordValue& v) {
                if (std::holds_alternative<std::monostate>(v)) {
                    (r.*member).reset();
                    return true;
                }
                if (auto b = std::get_if<Blob>(&v)) {
                    r.*member = *b;
                    return true;
                }
                return false;
            });
    }

    const RecordClass& recordClass() const { return class_; }

    RecordValue get(const T& record, std::string_view name) const {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (class_.properties[i].name == name) return fields_[i].get(record);
        return std::monostate{};
    }
    bool set(T& record, std::string_view name, const RecordValue& value) const {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (class_.properties[i].name == name) return fields_[i].set(record, value);
        return false;
    }

private:
    struct Field {
        std::function<RecordValue(const T&)> get;
        std::function<bool(T&, const RecordValue&)> set;
    };
    template <class G, class S>
    RecordTable& add(const char* name, FieldKind kind, G get, S set) {
        class_.properties.push_back({name, kind});
        fields_.push_back({std::move(get), std::move(set)});
        return *this;
    }
    RecordClass class_;
    std::vector<Field> fields_;
};

// Base of a record class T that has `static const RecordTable<T>& table()`.
template <class T>
class RecordOf : public Record {
public:
    static const RecordClass& classInfo() { return T::table().recordClass(); }
    const RecordClass& recordClass() const override { return T::table().recordClass(); }
    RecordValue valueForKey(std::string_view name) const override {
        return T::table().get(static_cast<const T&>(*this), name);
    }
    bool setValueForKey(std::string_view name, const RecordValue& value) override {
        return T::table().set(static_cast<T&>(*this), name, value);
    }
};

}  // namespace frame
