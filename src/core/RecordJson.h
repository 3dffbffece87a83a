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
        : m_object(object) {}

    void operator()(const char *key, const std::string &value) { m_object[key] = value; }
    void operator()(const char *key, const char *value) { m_object[key] = value; }
    void operator()(const char *key, double value) { m_object[key] = value; }
    void operator()(const char *key, std::int64_t value) { m_object[key] = value; }
    void operator()(const char *key, bool value) { m_object[key] = value; }
    void operator()(const char *key, std::nullptr_t) { m_object[key] = nullptr; }
    void operator()(const char *key, const std::vector<std::string> &values) {
        m_object[key] = values;
    }
    template <class Record>
    void operator()(const char *key, const std::shared_ptr<const Record> &record) {
        m_object[key] = record ? recordJson(*record) : Json(nullptr);
    }
    template <class Record> void operator()(const char *key, const std::vector<Record> &records) {
        Json list = Json::array();
        for (const Record &record : records)
            list.push_back(recordJson(record));
        m_object[key] = std::move(list);
    }

private:
    Json &m_object;
};

class RecordTextWriter {
public:
    explicit RecordTextWriter(JsonTextWriter &writer)
        : m_w(writer) {}

    void operator()(const char *key, const std::string &value) {
        m_w.key(key);
        m_w.string(value);
    }
    void operator()(const char *key, const char *value) {
        m_w.key(key);
        m_w.string(value);
    }
    void operator()(const char *key, double value) {
        m_w.key(key);
        m_w.number(value);
    }
    void operator()(const char *key, std::int64_t value) {
        m_w.key(key);
        m_w.integer(value);
    }
    void operator()(const char *key, bool value) {
        m_w.key(key);
        m_w.boolean(value);
    }
    void operator()(const char *key, std::nullptr_t) {
        m_w.key(key);
        m_w.null();
    }
    void operator()(const char *key, const std::vector<std::string> &values) {
        m_w.key(key);
        m_w.beginArray();
        for (const std::string &value : values)
            m_w.string(value);
        m_w.endArray();
    }
    template <class Record>
    void operator()(const char *key, const std::shared_ptr<const Record> &record) {
        m_w.key(key);
        if (record)
            writeRecord(m_w, *record);
        else
            m_w.null();
    }
    template <class Record> void operator()(const char *key, const std::vector<Record> &records) {
        m_w.key(key);
        m_w.beginArray();
        for (const Record &record : records)
            writeRecord(m_w, record);
        m_w.endArray();
    }

private:
    JsonTextWriter &m_w;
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
