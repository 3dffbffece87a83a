#pragma once

#include "core/JsonTextWriter.h"
#include "service/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A record lists its keys once, in order, in `template <class Visitor> void visitFields(
// Visitor &visit) const`, calling visit(key, member) per key. These two visitors turn that
// list into a JSON value (toJson) and into JSON text (writeJson), so both give the same keys
// in the same order. A field is text, a decimal, a whole number, a flag, null, a list of
// texts, a nested record (null when absent) or a list of records.

template <class Record> Json recordJson(const Record &record);
template <class Record> void writeRecord(JsonTextWriter &writer, const Record &record);

class RecordJsonBuilder {
public:
    explicit RecordJsonBuilder(Json &object)
        : object_(object) {}

    void operator()(const char *key, const std::string &value) { object_[key] = value; }
    void operator()(const char *key, const char *value) { object_[key] = value; }
    void operator()(const char *key, double value) { object_[key] = value; }
    void operator()(const char *key, std::int64_t value) { object_[key] = value; }
    void operator()(const char *key, bool value) { object_[key] = value; }
    void operator()(const char *key, std::nullptr_t) { object_[key] = nullptr; }
    void operator()(const char *key, const std::vector<std::string> &values) {
        object_[key] = values;
    }
    template <class Record>
    void operator()(const char *key, const std::shared_ptr<const Record> &record) {
        object_[key] = record ? recordJson(*record) : Json(nullptr);
    }
    template <class Record> void operator()(const char *key, const std::vector<Record> &records) {
        Json list = Json::array();
        for (const Record &record : records)
            list.push_back(recordJson(record));
        object_[key] = std::move(list);
    }

private:
    Json &object_;
};

class RecordTextWriter {
public:
    explicit RecordTextWriter(JsonTextWriter &writer)
        : w_(writer) {}

    void operator()(const char *key, const std::string &value) {
        w_.key(key);
        w_.string(value);
    }
    void operator()(const char *key, const char *value) {
        w_.key(key);
        w_.string(value);
    }
    void operator()(const char *key, double value) {
        w_.key(key);
        w_.number(value);
    }
    void operator()(const char *key, std::int64_t value) {
        w_.key(key);
        w_.integer(value);
    }
    void operator()(const char *key, bool value) {
        w_.key(key);
        w_.boolean(value);
    }
    void operator()(const char *key, std::nullptr_t) {
        w_.key(key);
        w_.null();
    }
    void operator()(const char *key, const std::vector<std::string> &values) {
        w_.key(key);
        w_.beginArray();
        for (const std::string &value : values)
            w_.string(value);
        w_.endArray();
    }
    template <class Record>
    void operator()(const char *key, const std::shared_ptr<const Record> &record) {
        w_.key(key);
        if (record)
            writeRecord(w_, *record);
        else
            w_.null();
    }
    template <class Record> void operator()(const char *key, const std::vector<Record> &records) {
        w_.key(key);
        w_.beginArray();
        for (const Record &record : records)
            writeRecord(w_, record);
        w_.endArray();
    }

private:
    JsonTextWriter &w_;
};

template <class Record> Json recordJson(const Record &record) {
    Json object = Json::object();
    RecordJsonBuilder builder(object);
    record.visitFields(builder);
    return object;
}

// The members only, for callers that add keys of their own before closing the object.
template <class Record> void writeRecordFields(JsonTextWriter &writer, const Record &record) {
    RecordTextWriter fields(writer);
    record.visitFields(fields);
}

template <class Record> void writeRecord(JsonTextWriter &writer, const Record &record) {
    writer.beginObject();
    writeRecordFields(writer, record);
    writer.endObject();
}
