/*
 * Turns outside data into AsmMode records and their texts into numbers. The table ties each field
 * name to its member; saved rows enter through setValuesForKeysWithDictionary and list reply
 * entries through fromReplyEntry, and both hand text fields to setValueForKey. Numbers stay text
 * in the record until intOf reads them, so an absent field remains distinct from a "0".
 */
#include "homework/AsmMode.h"

#include <cstdint>

#include "platform/base/Json.h"

namespace homework {

// Works in 64 bits so the range check comes before the narrowing: "3000000000" gives 2147483647
// instead of wrapping to a negative number.
int intOf(const std::optional<std::string>& text) {
    if (!text) return 0;
    const long long value = base::leadingInteger(*text);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int(value);
}

const frame::RecordTable<AsmMode>& AsmMode::table() {
    // Built once, on first use. The names are the keys that outside data is matched by, and the
    // entries follow the declaration order, which is also the column order; a new field belongs at
    // the same place in both.
    static const frame::RecordTable<AsmMode> t = frame::RecordTable<AsmMode>()
                                                     .boolean("notShow", &AsmMode::notShow)
                                                     .boolean("isDown", &AsmMode::isDown)
                                                     .boolean("isDowning", &AsmMode::isDowning)
                                                     .string("AnsPath", &AsmMode::AnsPath)
                                                     .string("assignmentId", &AsmMode::assignmentId)
                                                     .string("assignmentName", &AsmMode::assignmentName)
                                                     .string("assignmentType", &AsmMode::assignmentType)
                                                     .string("fromUserId", &AsmMode::fromUserId)
                                                     .string("classId", &AsmMode::classId)
                                                     .string("statusId", &AsmMode::statusId)
                                                     .string("studentScore", &AsmMode::studentScore)
                                                     .string("createTime", &AsmMode::createTime)
                                                     .string("assignTime", &AsmMode::assignTime)
                                                     .string("startTime", &AsmMode::startTime)
                                                     .string("finishTime", &AsmMode::finishTime)
                                                     .string("subjectId", &AsmMode::subjectId)
                                                     .string("textId", &AsmMode::textId)
                                                     .string("chapterId", &AsmMode::chapterId)
                                                     .string("sectionId", &AsmMode::sectionId)
                                                     .string("beginAnswerTime", &AsmMode::beginAnswerTime)
                                                     .string("endAnswerTime", &AsmMode::endAnswerTime)
                                                     .string("beginSubmitTime", &AsmMode::beginSubmitTime)
                                                     .string("endSubmitTime", &AsmMode::endSubmitTime)
                                                     .string("beginSendbackTime", &AsmMode::beginSendbackTime)
                                                     .string("endSendbackTime", &AsmMode::endSendbackTime)
                                                     .string("assignmentZipSize", &AsmMode::assignmentZipSize);
    return t;
}

void AsmMode::setValuesForKeysWithDictionary(const frame::Row& row) {
    for (const auto& [key, value] : row) {
        // Picks the member for a flag key; null means the key names a text field.
        bool* flag = key == "notShow"     ? &notShow
                     : key == "isDown"    ? &isDown
                     : key == "isDowning" ? &isDowning
                                          : nullptr;
        // Flags arrive as text. A value such as "true" matches neither test and leaves the flag
        // alone, and the continue keeps flag keys away from setValueForKey.
        if (flag) {
            if (value == "0") *flag = false;
            if (value == "1") *flag = true;
            continue;
        }
        setValueForKey(key, value);
    }
}

AsmMode AsmMode::fromReplyEntry(const base::Json& entry) {
    AsmMode record;
    // Anything but an object yields a blank record, with no text set and all flags false.
    if (!entry.is_object()) return record;
    // Loops over the record's own properties, not the entry's keys, so unknown keys in a reply are
    // ignored.
    for (const auto& property : classInfo().properties) {
        // Skipping the flags means a reply cannot claim that a package is downloaded or
        // downloading; those stay local knowledge.
        if (property.kind != frame::FieldKind::String) continue;
        const base::Json* value = base::member(entry, property.name);
        // A JSON true or false is skipped here too, like null. A number 31 passes and is stored as
        // "31", equal to the text form.
        if (!value || !(value->is_string() || value->is_number())) continue;
        if (auto text = base::stringValue(*value)) record.setValueForKey(property.name, *text);
    }
    return record;
}

}  // namespace homework
