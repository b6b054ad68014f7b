// Writing and reading D-Bus message arguments with libdbus: owned messages, strings, option
// dictionaries a{sv}, and the values of a reply's dictionary read only through the types they
// must have, so that whatever another program sends cannot mislead the reader.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat::dbus {

struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

inline void AppendString(DBusMessageIter* it, const std::string& s) {
    const char* p = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

template <class T>
void AppendBasic(DBusMessageIter* it, int type, T value) {
    dbus_message_iter_append_basic(it, type, &value);
}

// An option dictionary a{sv} being written: Add(key, signature, fill) writes one entry whose
// value fill appends to the variant it is given.
class Options {
public:
    explicit Options(DBusMessageIter* parent) : parent_(parent) {
        dbus_message_iter_open_container(parent_, DBUS_TYPE_ARRAY, "{sv}", &dict_);
    }
    template <class Fill>
    void Add(const char* key, const char* signature, Fill fill) {
        DBusMessageIter entry, variant;
        dbus_message_iter_open_container(&dict_, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
        fill(&variant);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict_, &entry);
    }
    void Close() { dbus_message_iter_close_container(parent_, &dict_); }

private:
    DBusMessageIter* parent_;
    DBusMessageIter dict_;
};

// The variant of key in the dictionary a{sv} at dict, recursed into; false when the key is not
// there or its value's signature is not the one given.
inline bool FindOption(DBusMessageIter* dict, std::string_view key, std::string_view signature,
                       DBusMessageIter* value) {
    if (dbus_message_iter_get_arg_type(dict) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(dict) != DBUS_TYPE_DICT_ENTRY)
        return false;
    DBusMessageIter entries;
    for (dbus_message_iter_recurse(dict, &entries); dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) return false;
        const char* name = nullptr;
        dbus_message_iter_get_basic(&entry, &name);
        if (key != name) continue;
        dbus_message_iter_next(&entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) return false;
        dbus_message_iter_recurse(&entry, value);
        char* sig = dbus_message_iter_get_signature(value);
        const bool same = sig && signature == sig;
        dbus_free(sig);
        return same;
    }
    return false;
}

// The unsigned or signed 32-bit number of key; nothing when it is missing or of another type.
inline std::optional<std::uint32_t> OptionUint(DBusMessageIter* dict, std::string_view key) {
    DBusMessageIter v;
    if (!FindOption(dict, key, "u", &v)) return std::nullopt;
    dbus_uint32_t n = 0;
    dbus_message_iter_get_basic(&v, &n);
    return n;
}

inline std::optional<std::string> OptionString(DBusMessageIter* dict, std::string_view key) {
    DBusMessageIter v;
    if (!FindOption(dict, key, "s", &v)) return std::nullopt;
    const char* s = nullptr;
    dbus_message_iter_get_basic(&v, &s);
    return std::string(s);
}

}  // namespace plat::dbus
