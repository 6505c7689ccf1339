// Platform::Value: the small tree of values in which the platform layers hand
// data to the framework and take it back: text, integers, reals, booleans,
// dates, lists, dictionaries and bytes. Values are plain C++ values: copying
// copies the tree.
//
//     Platform::Value::Dictionary entries;
//     entries.emplace_back(Platform::Value(u"rate"), Platform::Value(int64_t(44100)));
//     Platform::Value info(std::move(entries));
//     if (const auto* d = info.getDictionary()) ...
//
// Threads: a value is owned by one thread at a time, like any C++ value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

class Value {
public:
    enum class Kind { none, string, integer, real, boolean, date, list, dictionary, data };
    using List = std::vector<Value>;
    // Keys in the order they were given; any value may be a key.
    using Dictionary = std::vector<std::pair<Value, Value>>;
    using Data = std::vector<std::uint8_t>;
    // Seconds since 2001-01-01 00:00:00 GMT.
    struct Date {
        double seconds = 0;
    };

    Value() = default;
    explicit Value(std::u16string text) : _value(std::move(text)) {}
    // Without it a literal would pick the boolean constructor.
    explicit Value(const char16_t* text) : _value(std::u16string(text)) {}
    explicit Value(std::int64_t integer) : _value(integer) {}
    explicit Value(double real) : _value(real) {}
    explicit Value(bool boolean) : _value(boolean) {}
    explicit Value(Date date) : _value(date) {}
    explicit Value(List list) : _value(std::move(list)) {}
    explicit Value(Dictionary dictionary) : _value(std::move(dictionary)) {}
    explicit Value(Data data) : _value(std::move(data)) {}

    Kind getKind() const { return Kind(_value.index()); }
    // Each answers nil unless the value is of that kind.
    const std::u16string* getString() const { return std::get_if<std::u16string>(&_value); }
    const std::int64_t* getInteger() const { return std::get_if<std::int64_t>(&_value); }
    const double* getReal() const { return std::get_if<double>(&_value); }
    const bool* getBoolean() const { return std::get_if<bool>(&_value); }
    const Date* getDate() const { return std::get_if<Date>(&_value); }
    const List* getList() const { return std::get_if<List>(&_value); }
    const Dictionary* getDictionary() const { return std::get_if<Dictionary>(&_value); }
    const Data* getData() const { return std::get_if<Data>(&_value); }

private:
    std::variant<std::monostate, std::u16string, std::int64_t, double, bool, Date, List, Dictionary, Data> _value;
};

// A 16-bit integer rectangle as window systems use it: right and bottom are
// exclusive.
struct ShortRect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};

struct ShortPoint {
    std::int16_t v = 0;
    std::int16_t h = 0;
};

} // namespace Platform
