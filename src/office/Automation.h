// Late-bound automation, in process: variants of five kinds, objects whose members are called
// by name, the ProgID table that creates servers, and a recorder that sees every call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tarvel::office {

class Object;

enum class InvokeKind { PropertyGet, PropertyPut, Method };

// Empty, or one value of the five kinds the writers hand over: integer (32-bit), double,
// boolean, text or an object reference, which keeps its object alive. A text is GBK, or
// UTF-16 as it stands for a file name, which GBK cannot spell in every case.
class Variant {
public:
    Variant() = default;
    Variant(int value)
        : m_value(value)
    {
    }
    Variant(double value)
        : m_value(value)
    {
    }
    Variant(bool value)
        : m_value(value)
    {
    }
    Variant(std::string text)
        : m_value(std::move(text))
    {
    }
    Variant(const char* text)
        : m_value(std::string(text))
    {
    }
    Variant(std::u16string text)
        : m_value(std::move(text))
    {
    }
    Variant(std::shared_ptr<Object> object)
        : m_value(std::move(object))
    {
    }

    bool isEmpty() const { return m_value.index() == 0; }
    bool isInteger() const { return std::holds_alternative<int>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }
    bool isBoolean() const { return std::holds_alternative<bool>(m_value); }
    bool isText() const
    {
        return std::holds_alternative<std::string>(m_value) || std::holds_alternative<std::u16string>(m_value);
    }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<Object>>(m_value); }

    // Conversions as a server coerces an argument; each throws Error on a kind it cannot take.
    int toInteger() const;
    double toDouble() const;
    bool toBoolean() const;
    // Numbers and booleans become their text, as a property put of a number to a text would.
    // A UTF-16 text becomes GBK, '?' for what GBK lacks.
    std::string toText() const;
    // The text in UTF-16, for a file name: a GBK text is converted, a UTF-16 text kept whole.
    std::u16string toUnicodeText() const;
    std::shared_ptr<Object> toObject() const;

    // The kind and the value, as a test compares them: "i:1", "d:46.15384615384615",
    // "b:true", "s:<GBK text>", "u:<UTF-16 text written as UTF-8>", "o", "empty".
    std::string describe() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, int, double, bool, std::string, std::u16string, std::shared_ptr<Object>> m_value;
};

using Arguments = std::vector<Variant>;

// An object of a server. Members are looked up by name on every call; a name the object
// does not have throws Error naming it.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // The class name a server gives its objects, for error texts.
    virtual std::string typeName() const = 0;
    // A property put passes the value as the last argument, after any indexes. Runs the
    // member of members() that has the name (case counts) and answers this kind of call; a
    // server overrides it only to refuse calls before the look-up.
    virtual Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args);

protected:
    // The kinds of call a member answers, combined with |.
    enum Answers : unsigned { Get = 1u << 0, Put = 1u << 1, Method = 1u << 2 };

    // One entry of a class's member table. A name may have several entries, one per kind
    // of call, and one handler may serve several names: it is given the name called.
    struct Member {
        std::string name;
        unsigned answers;
        std::function<Variant(Object& self, const std::string& member, const Arguments& args)> handler;
    };
    using Members = std::vector<Member>;

    // The member table of this object's class, built once per class. Empty unless a
    // subclass declares one.
    virtual const Members& members() const;

    // A table entry whose handler is a member function of the class declaring the table.
    template <class Self>
    static Member member(std::string name, unsigned answers,
                         Variant (Self::*handler)(const std::string& member, const Arguments& args))
    {
        return {std::move(name), answers, [handler](Object& self, const std::string& called, const Arguments& args) {
                    return (static_cast<Self&>(self).*handler)(called, args);
                }};
    }

    // The error for a member this object does not have (or not in this kind of call).
    [[noreturn]] void unknownMember(const std::string& member) const;
    // The error for a member called with arguments it cannot take.
    [[noreturn]] void badArguments(const std::string& member) const;
    // The single argument of a put, or of a method taking one.
    const Variant& single(const std::string& member, const Arguments& args) const;
    // A call that takes no arguments.
    void expectNone(const std::string& member, const Arguments& args) const;
};

// One call as the recorder sees it: the member, how it was invoked, its arguments (for a
// put, the value last) and whether the caller asked for the result.
struct Call {
    std::string member;
    InvokeKind kind;
    Arguments args;
    bool resultRequested;

    // "get Cells(i:1, i:2)", "put ColumnWidth(d:46.15384615384615)", "call Add(i:1) -> result",
    // "call Select()".
    std::string describe() const;
};

// A reference to an object, released when the last handle to it goes. All calls of the
// writers go through here, so the recorder sees them in order.
class Dispatch {
public:
    Dispatch() = default;
    explicit Dispatch(std::shared_ptr<Object> object);

    bool isNull() const { return !m_object; }
    void release() { m_object.reset(); }
    const std::shared_ptr<Object>& object() const { return m_object; }

    Variant get(const std::string& member, const Arguments& args = {}) const;
    // A property get whose result must be an object.
    Dispatch getObject(const std::string& member, const Arguments& args = {}) const;
    void put(const std::string& member, const Variant& value) const;
    // A method whose result the caller asks for.
    Variant function(const std::string& member, const Arguments& args = {}) const;
    // A method whose result the caller does not ask for.
    void procedure(const std::string& member, const Arguments& args = {}) const;

private:
    Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args, bool resultRequested) const;

    std::shared_ptr<Object> m_object;
};

using Factory = std::function<std::shared_ptr<Object>()>;

// Creates the server registered under progId. Throws Error when none is registered or the
// server fails to start.
Dispatch createObject(const std::string& progId);

// The ProgID table. At first it holds the installed servers (ProgIds.h); a registration
// replaces an entry, and the previous factory (empty if none) is returned so a test can put
// it back.
Factory registerProgId(const std::string& progId, Factory factory);
Factory unregisterProgId(const std::string& progId);

// Sees every call made through a Dispatch, before the call runs; an empty function stops
// recording. Returns the recorder it replaces.
using Recorder = std::function<void(const Call&)>;
Recorder setRecorder(Recorder recorder);

} // namespace tarvel::office
