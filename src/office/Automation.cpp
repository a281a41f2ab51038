// The automation layer: variant coercions, calls by name through one place that the recorder
// watches, and the ProgID table, which starts with the servers ProgIds.cpp installs.
#include "Automation.h"

#include "ProgIds.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace tarvel::office {

using platform::Error;
namespace gbk = platform::gbk;
namespace {

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// e.g. 0.5 gives "0.5". 64 bytes hold any such form.
std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

[[noreturn]] void typeMismatch(const char* wanted)
{
    throw Error(gbk::fromUtf8("类型不匹配: 需要") + gbk::fromUtf8(wanted));
}

// Built from installedServers() on first use. Later registrations edit this copy.
std::map<std::string, Factory>& progIds()
{
    static std::map<std::string, Factory> table = installedServers();
    return table;
}

// Starts as an empty function, so nothing is recorded until setRecorder() is called.
Recorder& recorder()
{
    static Recorder current;
    return current;
}

} // namespace

// True becomes -1 and false becomes 0. A double is rounded by nearbyint under the current rounding
// mode, by default to even: 2.5 gives 2, 3.5 gives 4. A double outside int's range, or NaN (which
// fails both comparisons), throws, as do texts, objects and empty.
int Variant::toInteger() const
{
    if (const int* i = std::get_if<int>(&m_value)) {
        return *i;
    }
    if (const bool* b = std::get_if<bool>(&m_value)) {
        return *b ? -1 : 0;
    }
    if (const double* d = std::get_if<double>(&m_value)) {
        const double rounded = std::nearbyint(*d);
        if (rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()) {
            return static_cast<int>(rounded);
        }
    }
    typeMismatch("整数");
}

// Integers and booleans go through toInteger(), so true gives -1.0.
double Variant::toDouble() const
{
    if (const double* d = std::get_if<double>(&m_value)) {
        return *d;
    }
    if (isInteger() || isBoolean()) {
        return toInteger();
    }
    typeMismatch("数值");
}

// Any non-zero number is true, e.g. 0.5. NaN also compares unequal to 0 and so gives true. Texts
// throw.
bool Variant::toBoolean() const
{
    if (const bool* b = std::get_if<bool>(&m_value)) {
        return *b;
    }
    if (isInteger() || isDouble()) {
        return toDouble() != 0;
    }
    typeMismatch("布尔值");
}

// Empty and object variants throw.
std::string Variant::toText() const
{
    if (const std::string* s = std::get_if<std::string>(&m_value)) {
        return *s;
    }
    if (const int* i = std::get_if<int>(&m_value)) {
        return std::to_string(*i);
    }
    if (const double* d = std::get_if<double>(&m_value)) {
        return numberText(*d);
    }
    if (const bool* b = std::get_if<bool>(&m_value)) {
        return *b ? "True" : "False";
    }
    if (const std::u16string* u = std::get_if<std::u16string>(&m_value)) {
        return gbk::fromUnicode(QString::fromStdU16String(*u));
    }
    typeMismatch("文本");
}

// A non-UTF-16 value goes through toText() first, so a number becomes its text, and empty or
// object throws there.
std::u16string Variant::toUnicodeText() const
{
    if (const std::u16string* u = std::get_if<std::u16string>(&m_value)) {
        return *u;
    }
    return gbk::toUnicode(toText()).toStdU16String();
}

std::shared_ptr<Object> Variant::toObject() const
{
    if (const auto* o = std::get_if<std::shared_ptr<Object>>(&m_value)) {
        return *o;
    }
    typeMismatch("对象");
}

// UTF-16 text is written as UTF-8 through QString::toStdString.
std::string Variant::describe() const
{
    if (const int* i = std::get_if<int>(&m_value)) {
        return "i:" + std::to_string(*i);
    }
    if (const double* d = std::get_if<double>(&m_value)) {
        return "d:" + numberText(*d);
    }
    if (const bool* b = std::get_if<bool>(&m_value)) {
        return *b ? "b:true" : "b:false";
    }
    if (const std::string* s = std::get_if<std::string>(&m_value)) {
        return "s:" + *s;
    }
    if (const std::u16string* u = std::get_if<std::u16string>(&m_value)) {
        return "u:" + QString::fromStdU16String(*u).toStdString();
    }
    return isObject() ? "o" : "empty";
}

// The kind of call maps to one Answers bit. The first table entry, in table order, that has the
// name and that bit runs. A name whose entries lack the bit fails as unknown.
Variant Object::invoke(const std::string& member, InvokeKind kind, const Arguments& args)
{
    const unsigned asked = kind == InvokeKind::PropertyGet ? Get : kind == InvokeKind::PropertyPut ? Put : Method;
    for (const Member& entry : members()) {
        if (entry.name == member && (entry.answers & asked)) {
            return entry.handler(*this, member, args);
        }
    }
    unknownMember(member);
}

// One empty table for every class that does not override this, so such an object answers no
// member.
const Object::Members& Object::members() const
{
    static const Members none;
    return none;
}

void Object::unknownMember(const std::string& member) const
{
    throw Error(gbk::fromUtf8("对象 ") + typeName() + gbk::fromUtf8(" 没有成员 \"") + member + "\".");
}

void Object::badArguments(const std::string& member) const
{
    throw Error(gbk::fromUtf8("调用 ") + typeName() + "." + member + gbk::fromUtf8(" 的参数无效."));
}

// Exactly one argument, or badArguments throws. The reference points into args.
const Variant& Object::single(const std::string& member, const Arguments& args) const
{
    if (args.size() != 1) {
        badArguments(member);
    }
    return args[0];
}

void Object::expectNone(const std::string& member, const Arguments& args) const
{
    if (!args.empty()) {
        badArguments(member);
    }
}

// Example: member "Add", kind Method, args {1} and resultRequested true give "call Add(i:1) ->
// result". " -> result" is added only for methods, since every get asks for its result and no put
// does.
std::string Call::describe() const
{
    std::string text = kind == InvokeKind::PropertyGet ? "get " : kind == InvokeKind::PropertyPut ? "put " : "call ";
    text += member + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        text += (i ? ", " : "") + args[i].describe();
    }
    text += ")";
    if (kind == InvokeKind::Method && resultRequested) {
        text += " -> result";
    }
    return text;
}

Dispatch::Dispatch(std::shared_ptr<Object> object)
    : m_object(std::move(object))
{
}

// A null reference throws before the recorder is reached, so that call is not recorded. A recorded
// call may still throw afterwards in the object.
Variant Dispatch::invoke(const std::string& member, InvokeKind kind, const Arguments& args, bool resultRequested) const
{
    if (!m_object) {
        throw Error(gbk::fromUtf8("对象引用为空, 无法调用 \"") + member + "\".");
    }
    if (const Recorder& record = recorder()) {
        record(Call{member, kind, args, resultRequested});
    }
    return m_object->invoke(member, kind, args);
}

Variant Dispatch::get(const std::string& member, const Arguments& args) const
{
    return invoke(member, InvokeKind::PropertyGet, args, true);
}

// Throws a type mismatch when the property's value is not an object.
Dispatch Dispatch::getObject(const std::string& member, const Arguments& args) const
{
    return Dispatch(get(member, args).toObject());
}

// The value goes as the only argument; no indexes are passed.
void Dispatch::put(const std::string& member, const Variant& value) const
{
    invoke(member, InvokeKind::PropertyPut, {value}, false);
}

Variant Dispatch::function(const std::string& member, const Arguments& args) const
{
    return invoke(member, InvokeKind::Method, args, true);
}

void Dispatch::procedure(const std::string& member, const Arguments& args) const
{
    invoke(member, InvokeKind::Method, args, false);
}

// An entry whose factory is empty counts as unregistered. A factory that returns null gives the
// start-failure error.
Dispatch createObject(const std::string& progId)
{
    const auto found = progIds().find(progId);
    if (found == progIds().end() || !found->second) {
        throw Error(gbk::fromUtf8("无效的类字符串: ") + progId);
    }
    std::shared_ptr<Object> object = found->second();
    if (!object) {
        throw Error(gbk::fromUtf8("服务器运行失败: ") + progId);
    }
    return Dispatch(std::move(object));
}

// operator[] inserts an empty entry when progId is missing, so previous is then empty. Registering
// an empty factory leaves an entry that createObject refuses.
Factory registerProgId(const std::string& progId, Factory factory)
{
    Factory previous = std::move(progIds()[progId]);
    progIds()[progId] = std::move(factory);
    return previous;
}

// Removes the entry altogether and answers an empty factory when there was none.
Factory unregisterProgId(const std::string& progId)
{
    const auto found = progIds().find(progId);
    if (found == progIds().end()) {
        return {};
    }
    Factory previous = std::move(found->second);
    progIds().erase(found);
    return previous;
}

// Passing back the returned recorder restores the earlier state.
Recorder setRecorder(Recorder next)
{
    Recorder previous = std::move(recorder());
    recorder() = std::move(next);
    return previous;
}

} // namespace tarvel::office
