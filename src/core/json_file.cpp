// Strict JSON parsing on top of nlohmann-json, which by default keeps the last of two equal
// member names and skips a byte order mark.
#include "core/json_file.hpp"

#include "core/files/file_util.hpp"
#include "core/unicode.hpp"

namespace korvalen {

using nlohmann::json;

namespace {

// Builds the value from the parser's events and stops at a member name given twice. The
// library's own duplicate hook (a parse callback) searches the enclosing object after every
// value it closes, which made a file of many members quadratic to read.
class StrictBuilder final : public nlohmann::json_sax<json> {
public:
    explicit StrictBuilder(json& root) : root_(root) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool v) override { return add(v); }
    bool number_integer(number_integer_t v) override { return add(v); }
    bool number_unsigned(number_unsigned_t v) override { return add(v); }
    bool number_float(number_float_t v, const string_t&) override { return add(v); }
    bool string(string_t& v) override { return add(std::move(v)); }
    bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        json& object = *open_.back();
        if (object.contains(name)) {
            error_ = "a member name is given twice";
            repeated_ = name;
            return false;
        }
        member_ = &object[std::move(name)];
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error_ = e.what();
        position_ = position;
        return false;
    }

    const std::string& error() const { return error_; }
    JsonFault fault() const {
        if (too_deep_) return {JsonFault::Kind::too_deep, 0, {}};
        if (position_ == 0) return {JsonFault::Kind::repeated, 0, repeated_};
        return {JsonFault::Kind::syntax, position_ - 1, {}};
    }

private:
    template <class Value>
    json* place(Value&& v) {
        if (open_.empty()) {
            root_ = json(std::forward<Value>(v));
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.get_ref<json::array_t&>().emplace_back(std::forward<Value>(v));
            return &parent.get_ref<json::array_t&>().back();
        }
        *member_ = json(std::forward<Value>(v));
        return member_;
    }
    template <class Value>
    bool add(Value&& v) {
        place(std::forward<Value>(v));
        return true;
    }
    bool open(json&& empty) {
        if (open_.size() >= kJsonDepthLimit) {
            error_ = "nested more than " + std::to_string(kJsonDepthLimit) + " levels deep";
            too_deep_ = true;
            return false;
        }
        open_.push_back(place(std::move(empty)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::vector<json*> open_;  // arrays hold their elements in a vector: only the last one is open
    json* member_ = nullptr;
    std::string error_;
    std::string repeated_;
    std::size_t position_ = 0;  // 1-based: the characters read up to the one that broke the syntax
    bool too_deep_ = false;
};

}  // namespace

Result<json> parse_json_strict(std::string_view text, JsonFault* fault) {
    auto refuse = [&](JsonFault why, std::string error) -> Result<json> {
        if (fault != nullptr) *fault = std::move(why);
        return fail(std::move(error));
    };
    if (!is_valid_utf8(text)) return refuse({JsonFault::Kind::encoding, 0, {}}, "not valid UTF-8");
    if (text.starts_with("\xEF\xBB\xBF"))
        return refuse({JsonFault::Kind::encoding, 0, {}}, "byte order mark before the JSON value");
    // The library takes a NUL byte for the end of the text; JSON has no place for one unescaped.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return refuse({JsonFault::Kind::syntax, nul, {}}, "a NUL byte in the text");
    json value;
    StrictBuilder builder(value);
    try {
        // strict: only white space may follow the value
        if (!json::sax_parse(text.begin(), text.end(), &builder))
            return refuse(builder.fault(), builder.error());
    } catch (const json::exception& e) {
        return refuse({JsonFault::Kind::syntax, text.size(), {}}, e.what());
    }
    return value;
}

Result<json> read_json_file(const std::filesystem::path& file, JsonFault* fault) {
    Result<std::string> text = read_file(file, kJsonFileLimit);
    if (!text) {
        if (fault != nullptr) *fault = {JsonFault::Kind::unreadable, 0, {}};
        return fail(std::move(text.error()));
    }
    return parse_json_strict(*text, fault);
}

std::optional<std::vector<std::string>> string_array(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string pretty_json(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace korvalen
