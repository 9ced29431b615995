// qvl-host: reading and checking the input file.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <set>

#include "qvl_runner.h"

namespace qvlrunner
{
namespace
{

// Builds the dotted path that error messages use to name a field; with an empty path it gives the
// bare key, so At("", "calls") is "calls" and At("calls[0]", "args") is "calls[0].args".
std::string At(const std::string& where, const char* key)
{
    return where.empty() ? std::string(key) : where + "." + key;
}

// Index form of the path: appends "[i]" to the path, e.g. At("entities", 2) gives "entities[2]",
// and At(At("entities", 2), "handle") then gives "entities[2].handle".
std::string At(const std::string& where, size_t index)
{
    return where + "[" + std::to_string(index) + "]";
}

// Type names with their article, so that Expected can say "expected a string, found an integer";
// signed and unsigned JSON integers both read as "an integer".
const char* TypeName(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a real number";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    default:
        return "an unsupported value";
    }
}

// Always throws, so a caller whose check fails never goes on with a value of the wrong type;
// [[noreturn]] also lets HandleKey and ReadNumber end on this call without a return statement.
[[noreturn]] void Expected(const Json& j, const std::string& where, const char* what)
{
    throw InputError(where, std::string("expected ") + what + ", found " + TypeName(j));
}

// Rejects a non-object and any key not in the allowed list, compared exactly and case-sensitively;
// "comment" is accepted only where a caller lists it. Required fields are not checked here; Need
// does that when a field is read.
void CheckObject(const Json& j, const std::string& where, std::initializer_list<const char*> allowed)
{
    if (!j.is_object())
        Expected(j, where, "an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : allowed)
            known = known || it.key() == k;
        if (!known)
            throw InputError(where, "unknown field \"" + it.key() + "\"");
    }
}

// Pointer into obj, or null when the key is absent; it stays valid only while obj lives unchanged.
const Json* Find(const Json& obj, const char* key)
{
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const Json& Need(const Json& obj, const char* key, const std::string& where)
{
    const Json* j = Find(obj, key);
    if (!j)
        throw InputError(where, std::string("missing field \"") + key + "\"");
    return *j;
}

// Only JSON true and false pass; 0, 1 and "true" are rejected.
bool ReadBool(const Json& j, const std::string& where)
{
    if (!j.is_boolean())
        Expected(j, where, "true or false");
    return j.get<bool>();
}

// The parser stores non-negative integers as unsigned, so that case is tested first: a value above
// INT64_MAX, such as 9223372036854775808, is rejected instead of wrapping to a negative number. A
// real number such as 1.0 is not an integer here.
int64_t ReadInt64(const Json& j, const std::string& where)
{
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw InputError(where, "integer out of range");
        return static_cast<int64_t>(u);
    }
    if (!j.is_number_integer())
        Expected(j, where, "an integer");
    return j.get<int64_t>();
}

// Range check with inclusive bounds: ReadInt(258, ..., 0, 257) throws "integer 258 out of range
// [0, 257]". The bounds the callers pass lie within int, so the cast keeps the value.
int ReadInt(const Json& j, const std::string& where, int64_t lo, int64_t hi)
{
    const int64_t v = ReadInt64(j, where);
    if (v < lo || v > hi)
        throw InputError(where, "integer " + std::to_string(v) + " out of range [" + std::to_string(lo) + ", " +
                                    std::to_string(hi) + "]");
    return static_cast<int>(v);
}

std::string ReadString(const Json& j, const std::string& where)
{
    if (!j.is_string())
        Expected(j, where, "a string");
    return j.get<std::string>();
}

// Every element must be a string, widened from UTF-8; an empty array gives an empty vector.
std::vector<std::wstring> ReadStrings(const Json& j, const std::string& where)
{
    if (!j.is_array())
        Expected(j, where, "an array of strings");
    std::vector<std::wstring> out;
    for (size_t i = 0; i < j.size(); ++i)
        out.push_back(Widen(ReadString(j[i], At(where, i))));
    return out;
}

// Takes two or three numbers; z is set to 0 before the loop so that [1, 2] yields {1, 2, 0}, while
// a third element overwrites it.
void ReadCoords(const Json& j, const std::string& where, double out[3])
{
    if (!j.is_array() || j.size() < 2 || j.size() > 3)
        Expected(j, where, "an array [x, y] or [x, y, z]");
    out[2] = 0.0;
    for (size_t i = 0; i < j.size(); ++i)
        out[i] = ReadNumber(j[i], At(where, i));
}

// Accepts '#' followed by one to eighteen digits: the length cap of 19 keeps n at most
// 999999999999999999, below INT64_MAX, so the sum cannot overflow. "#007" gives 7, "#0" gives 0;
// "#", "#12a" and "#-1" are refused.
bool ParseHostNumber(const std::string& text, int64_t& number)
{
    // "#<digits>"
    if (text.size() < 2 || text[0] != '#' || text.size() > 19)
        return false;
    int64_t n = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
    }
    number = n;
    return true;
}

// Checks one LISP value; the run converts it again with the same rules.
void CheckArg(const Json& j, const std::string& where, const std::set<std::string>& known)
{
    switch (j.type()) {
    // Scalars other than integers need no check: each has a direct LISP form.
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_float:
    case Json::value_t::string:
        return;
    // Integers are read only to reject those beyond the int64 range.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        ReadInt64(j, where);
        return;
    // A JSON array is a LISP list; elements are checked recursively, so nested lists get paths
    // such as args[0][1].
    case Json::value_t::array:
        for (size_t i = 0; i < j.size(); ++i)
            CheckArg(j[i], At(where, i), known);
        return;
    case Json::value_t::object: {
        // A value object must hold exactly one key, e.g. {"real": 2} or {"point": [1, 2]}, never
        // both.
        if (j.size() != 1)
            throw InputError(where, "a value object has exactly one of \"ent\", \"ename\", \"real\", \"int\", "
                                    "\"point\"");
        const std::string key = j.begin().key();
        const Json& v = j.begin().value();
        const std::string at = At(where, key.c_str());
        // "ent" must name a known input handle or be a host number "#<n>"; "ename" takes any
        // integer, which may name nothing.
        if (key == "ent")
            ReadEntityRef(v, at, known);
        else if (key == "ename")
            ReadInt64(v, at);
        else if (key == "real")
            ReadNumber(v, at);
        else if (key == "int")
            ReadInt64(v, at);
        else if (key == "point") {
            // Points here take exactly two numbers, unlike ReadCoords, which also allows a z.
            if (!v.is_array() || v.size() != 2)
                Expected(v, at, "an array [x, y]");
            ReadNumber(v[0], At(at, size_t(0)));
            ReadNumber(v[1], At(at, size_t(1)));
        } else
            throw InputError(where, "unknown value kind \"" + key + "\"");
        return;
    }
    // Only value kinds the parser cannot produce reach this branch.
    default:
        Expected(j, where, "a LISP value");
    }
}

// Input spelling of each fault kind; ReadFault searches it for the kind and lists every name in
// the error for an unknown one.
const struct
{
    const char* name;
    qvlhost::Fault kind;
} kFaultNames[] = {
    {"refuse_doc_lock", qvlhost::Fault::kRefuseDocLock},
    {"fail_open", qvlhost::Fault::kFailOpen},
    {"fail_upgrade_open", qvlhost::Fault::kFailUpgradeOpen},
    {"fail_append", qvlhost::Fault::kFailAppend},
    {"throw_on_append", qvlhost::Fault::kThrowOnAppend},
    {"fail_erase", qvlhost::Fault::kFailErase},
    {"throw_on_erase", qvlhost::Fault::kThrowOnErase},
    {"throw_on_set_properties", qvlhost::Fault::kThrowOnSetProperties},
    {"refuse_defun", qvlhost::Fault::kRefuseDefun},
    {"fail_set_at", qvlhost::Fault::kFailSetAt},
};

// Builds one fault rule: resolves the kind by name, reads skip (0 or more) and count (-1 or more),
// then at most one target field. Only refuse_defun takes "name", and it and refuse_doc_lock take
// no object target.
FaultSpec ReadFault(const Json& j, const std::string& where, const std::set<std::string>& known)
{
    CheckObject(j, where, {"kind", "skip", "count", "ent", "xdict_of", "model_space", "handle", "name", "comment"});
    FaultSpec f;
    f.where = where;
    const std::string kind = ReadString(Need(j, "kind", where), At(where, "kind"));
    bool found = false;
    for (const auto& k : kFaultNames)
        if (kind == k.name) {
            f.kind = k.kind;
            found = true;
        }
    if (!found) {
        std::string names;
        for (const auto& k : kFaultNames)
            names += std::string(names.empty() ? "" : ", ") + k.name;
        throw InputError(At(where, "kind"), "unknown fault \"" + kind + "\" (known: " + names + ")");
    }
    // Without these fields the FaultSpec defaults stay: skip 0 and count -1.
    if (const Json* v = Find(j, "skip"))
        f.skip = ReadInt(*v, At(where, "skip"), 0, std::numeric_limits<int>::max());
    if (const Json* v = Find(j, "count"))
        f.count = ReadInt(*v, At(where, "count"), -1, std::numeric_limits<int>::max());
    // Each target field overwrites target, but targets counts them, so two targets are rejected
    // below rather than the last silently winning.
    int targets = 0;
    if (const Json* v = Find(j, "ent")) {
        f.target = FaultSpec::kEntity;
        f.ref = ReadEntityRef(*v, At(where, "ent"), known);
        ++targets;
    }
    if (const Json* v = Find(j, "xdict_of")) {
        f.target = FaultSpec::kXdictOf;
        f.ref = ReadEntityRef(*v, At(where, "xdict_of"), known);
        ++targets;
    }
    // "model_space": false would have no meaning, so only true is accepted.
    if (const Json* v = Find(j, "model_space")) {
        if (!ReadBool(*v, At(where, "model_space")))
            throw InputError(At(where, "model_space"), "only true is meaningful here");
        f.target = FaultSpec::kModelSpace;
        ++targets;
    }
    // A host handle is a raw number, not an input handle, so it is not checked against known.
    if (const Json* v = Find(j, "handle")) {
        f.target = FaultSpec::kHostHandle;
        f.hostHandle = ReadInt64(*v, At(where, "handle"));
        ++targets;
    }
    if (targets > 1)
        throw InputError(where, "give at most one of \"ent\", \"xdict_of\", \"model_space\", \"handle\"");
    if (const Json* v = Find(j, "name")) {
        if (f.kind != qvlhost::Fault::kRefuseDefun)
            throw InputError(At(where, "name"), "only refuse_defun takes a name");
        f.name = Widen(ReadString(*v, At(where, "name")));
    }
    // Both checks run after every target field has been read, so the order of fields in the file
    // does not matter.
    if (f.kind == qvlhost::Fault::kRefuseDefun && targets > 0)
        throw InputError(where, "refuse_defun names a function (\"name\"), not an object");
    if (f.kind == qvlhost::Fault::kRefuseDocLock && targets > 0)
        throw InputError(where, "refuse_doc_lock applies to every lock and takes no object");
    return f;
}

// The class is read before anything else because it decides which fields CheckObject allows; the
// two polyline classes share one field set.
EntitySpec ReadEntity(const Json& j, const std::string& where)
{
    if (!j.is_object())
        Expected(j, where, "an object");
    EntitySpec e;
    e.where = where;
    const std::string cls = ReadString(Need(j, "class", where), At(where, "class"));
    const bool poly = cls == "polyline" || cls == "derived_polyline";
    if (poly)
        CheckObject(j, where, {"handle", "class", "closed", "vertices", "constant_width", "widths", "properties",
                               "xdict", "erased", "comment"});
    else if (cls == "line")
        CheckObject(j, where, {"handle", "class", "start", "end", "properties", "xdict", "erased", "comment"});
    else if (cls == "circle")
        CheckObject(j, where, {"handle", "class", "center", "radius", "properties", "xdict", "erased", "comment"});
    else
        throw InputError(At(where, "class"),
                         "unknown class \"" + cls + "\" (known: polyline, derived_polyline, line, circle)");
    e.cls = cls;
    e.handle = Need(j, "handle", where);
    // HandleKey rejects empty strings, strings starting with '#' and non-integer types before any
    // geometry is read.
    e.key = HandleKey(e.handle, At(where, "handle"));

    if (poly) {
        if (const Json* v = Find(j, "closed"))
            e.closed = ReadBool(*v, At(where, "closed"));
        const std::string vw = At(where, "vertices");
        // "vertices" is required for polylines; an empty array passes here.
        const Json& verts = Need(j, "vertices", where);
        if (!verts.is_array())
            Expected(verts, vw, "an array of vertices");
        for (size_t i = 0; i < verts.size(); ++i) {
            const Json& v = verts[i];
            const std::string at = At(vw, i);
            if (!v.is_array() || v.size() < 2 || v.size() > 3)
                Expected(v, at, "a vertex [x, y] or [x, y, bulge]");
            VertexSpec vs;
            vs.x = ReadNumber(v[0], At(at, size_t(0)));
            vs.y = ReadNumber(v[1], At(at, size_t(1)));
            // A vertex given as [x, y] keeps the default bulge of 0.
            if (v.size() == 3)
                vs.bulge = ReadNumber(v[2], At(at, size_t(2)));
            e.vertices.push_back(vs);
        }
        if (const Json* v = Find(j, "constant_width")) {
            e.hasConstantWidth = true;
            e.constantWidth = ReadNumber(*v, At(where, "constant_width"));
        }
        if (const Json* v = Find(j, "widths")) {
            const std::string ww = At(where, "widths");
            // Both width fields are looked up in the same object, so the conflict is found
            // whatever their order in the file.
            if (e.hasConstantWidth)
                throw InputError(where, "give either \"constant_width\" or \"widths\"");
            // One [start, end] pair per vertex: a polyline of 3 vertices needs exactly 3 pairs.
            if (!v->is_array() || v->size() != e.vertices.size())
                throw InputError(ww, "expected an array of [start, end] widths, one per vertex");
            for (size_t i = 0; i < v->size(); ++i) {
                const Json& w = (*v)[i];
                if (!w.is_array() || w.size() != 2)
                    Expected(w, At(ww, i), "a pair [start width, end width]");
                e.widths.emplace_back(ReadNumber(w[0], At(At(ww, i), size_t(0))),
                                      ReadNumber(w[1], At(At(ww, i), size_t(1))));
            }
        }
    } else if (cls == "line") {
        ReadCoords(Need(j, "start", where), At(where, "start"), e.start);
        ReadCoords(Need(j, "end", where), At(where, "end"), e.end);
    } else {
        ReadCoords(Need(j, "center", where), At(where, "center"), e.center);
        e.radius = ReadNumber(Need(j, "radius", where), At(where, "radius"));
    }

    // Each property sets its has-flag, so properties that are not given are distinguished from
    // ones given with a default value.
    if (const Json* p = Find(j, "properties")) {
        const std::string pw = At(where, "properties");
        CheckObject(*p, pw, {"layer", "color", "linetype", "lineweight", "linetype_scale"});
        if (const Json* v = Find(*p, "layer")) {
            e.hasLayer = true;
            e.layer = Widen(ReadString(*v, At(pw, "layer")));
        }
        if (const Json* v = Find(*p, "color")) {
            e.hasColor = true;
            // Inclusive bounds 0 to 257; anything else is an input error.
            e.color = ReadInt(*v, At(pw, "color"), 0, 257);
        }
        if (const Json* v = Find(*p, "linetype")) {
            e.hasLinetype = true;
            e.linetype = Widen(ReadString(*v, At(pw, "linetype")));
        }
        if (const Json* v = Find(*p, "lineweight")) {
            e.hasLineweight = true;
            // Inclusive bounds -3 to 211.
            e.lineweight = ReadInt(*v, At(pw, "lineweight"), -3, 211);
        }
        if (const Json* v = Find(*p, "linetype_scale")) {
            e.hasLinetypeScale = true;
            e.linetypeScale = ReadNumber(*v, At(pw, "linetype_scale"));
        }
    }
    if (const Json* x = Find(j, "xdict")) {
        const std::string xw = At(where, "xdict");
        if (!x->is_object())
            Expected(*x, xw, "an object of key -> array of strings");
        // Keys come in file order (the JSON type is ordered); each key maps to one list of
        // strings.
        for (auto it = x->begin(); it != x->end(); ++it) {
            if (it.key().empty())
                throw InputError(xw, "an extension dictionary key must not be empty");
            e.xdict.emplace_back(Widen(it.key()), ReadStrings(it.value(), At(xw, it.key().c_str())));
        }
    }
    if (const Json* v = Find(j, "erased"))
        e.erased = ReadBool(*v, At(where, "erased"));
    return e;
}

// Reads one call: a function name or a numeric code, arguments checked now but kept as raw JSON
// for the run to convert, and the call's own fault rules.
CallSpec ReadCall(const Json& j, const std::string& where, const std::set<std::string>& known)
{
    CheckObject(j, where, {"function", "code", "args", "faults", "comment"});
    CallSpec c;
    c.where = where;
    const Json* fn = Find(j, "function");
    const Json* code = Find(j, "code");
    // Comparing the two presence flags rejects both the case where both fields are given and the
    // case where neither is.
    if ((fn != nullptr) == (code != nullptr))
        throw InputError(where, "give exactly one of \"function\" (a registered name) and \"code\" (a function code)");
    if (fn) {
        c.function = Widen(ReadString(*fn, At(where, "function")));
    } else {
        c.byCode = true;
        // The code must fit in short, the type the host uses for function codes.
        c.code = static_cast<short>(ReadInt(*code, At(where, "code"), std::numeric_limits<short>::min(),
                                            std::numeric_limits<short>::max()));
    }
    if (const Json* a = Find(j, "args")) {
        if (!a->is_array())
            Expected(*a, At(where, "args"), "an array of LISP values");
        CheckArg(*a, At(where, "args"), known);
        c.args = *a;
    }
    if (const Json* f = Find(j, "faults")) {
        if (!f->is_array())
            Expected(*f, At(where, "faults"), "an array of faults");
        for (size_t i = 0; i < f->size(); ++i)
            c.faults.push_back(ReadFault((*f)[i], At(At(where, "faults"), i), known));
    }
    return c;
}

} // namespace

// The prefix keeps a string handle and an integer handle apart: "5" gives "s:5" and 5 gives "i:5",
// so they are different entities.
std::string HandleKey(const Json& handle, const std::string& where)
{
    if (handle.is_string()) {
        const std::string s = handle.get<std::string>();
        if (s.empty())
            throw InputError(where, "a handle must not be empty");
        if (s[0] == '#')
            throw InputError(where, "handle \"" + s + "\": handles beginning with '#' are the host's own");
        return "s:" + s;
    }
    // Unsigned JSON integers also count as integers here; ReadInt64 then rejects those above
    // INT64_MAX. Real numbers, booleans and other types fall through to Expected.
    if (handle.is_number_integer())
        return "i:" + std::to_string(ReadInt64(handle, where));
    Expected(handle, where, "a handle (a string or an integer)");
}

std::string HandleText(const Json& handle)
{
    // Strings are wrapped in quotes as they are, other values are dumped as JSON.
    return handle.is_string() ? "\"" + handle.get<std::string>() + "\"" : handle.dump();
}

EntityRef ReadEntityRef(const Json& j, const std::string& where, const std::set<std::string>& known)
{
    EntityRef ref;
    // A string starting with '#' is read as a host number and is not checked against known, since
    // those entities only exist once the plug-in has run.
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') {
            if (!ParseHostNumber(s, ref.hostNumber))
                throw InputError(where, "\"" + s + "\" is not a host number \"#<n>\"");
            ref.isHostNumber = true;
            return ref;
        }
    }
    // Any other reference goes through HandleKey and must match an entity read from the input.
    ref.key = HandleKey(j, where);
    if (!known.count(ref.key))
        throw InputError(where, "unknown entity " + HandleText(j));
    return ref;
}

// --- values ------------------------------------------------------------------

std::wstring Widen(const std::string& s)
{
    // Decodes UTF-8 one sequence at a time: the lead byte gives the payload bits and the count of
    // continuation bytes. For example, bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        // The whole sequence must lie inside the string and every continuation byte must match
        // 10xxxxxx. Otherwise only the lead byte is replaced, and the following bytes are examined
        // again as possible starts.
        bool ok = i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // Each wchar_t is taken as one code point; values above 0x10FFFF and surrogate values are
    // encoded as U+FFFD (EF BF BD). For example, 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
    for (wchar_t wc : text) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

double ReadNumber(const Json& j, const std::string& where)
{
    // Integers and reals are both read as double.
    if (j.is_number())
        return j.get<double>();
    // Only the exact lowercase strings are accepted; "NaN" or "Infinity" fall through to the
    // error.
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "nan")
            return std::numeric_limits<double>::quiet_NaN();
        if (s == "inf")
            return std::numeric_limits<double>::infinity();
        if (s == "-inf")
            return -std::numeric_limits<double>::infinity();
    }
    Expected(j, where, "a number (or \"nan\", \"inf\", \"-inf\")");
}

Json WriteNumber(double v)
{
    // Mirror of ReadNumber: values JSON cannot hold come back as the same strings, and finite
    // values stay numbers.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    return v;
}

// --- the input -----------------------------------------------------------------

Json LoadJsonFile(const std::string& path)
{
    // Both open and parse failures become InputError without the path; main prefixes the file name
    // (or "stdin" for "-").
    try {
        if (path == "-")
            return Json::parse(std::cin);
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw InputError("cannot open the file");
        return Json::parse(in);
    } catch (const Json::parse_error& e) {
        throw InputError(std::string("not valid JSON: ") + e.what());
    }
}

// Entities are read first, so known holds every input handle before any fault or call refers to
// one. A duplicate key is rejected, but "5" and 5 are different keys. Every section is optional
// and a missing one leaves its vector empty.
InputSpec ParseInput(const Json& root)
{
    if (!root.is_object())
        Expected(root, "the input", "an object with \"entities\", \"faults\" and \"calls\"");
    // The empty path makes errors about top-level fields name the field alone.
    CheckObject(root, "", {"entities", "faults", "calls", "comment"});
    InputSpec in;
    std::set<std::string> known;
    if (const Json* ents = Find(root, "entities")) {
        if (!ents->is_array())
            Expected(*ents, "entities", "an array of entities");
        for (size_t i = 0; i < ents->size(); ++i) {
            EntitySpec e = ReadEntity((*ents)[i], At(std::string("entities"), i));
            if (!known.insert(e.key).second)
                throw InputError(At(e.where, "handle"), "duplicate handle " + HandleText(e.handle));
            in.entities.push_back(std::move(e));
        }
    }
    if (const Json* faults = Find(root, "faults")) {
        if (!faults->is_array())
            Expected(*faults, "faults", "an array of faults");
        for (size_t i = 0; i < faults->size(); ++i)
            in.faults.push_back(ReadFault((*faults)[i], At(std::string("faults"), i), known));
    }
    if (const Json* calls = Find(root, "calls")) {
        if (!calls->is_array())
            Expected(*calls, "calls", "an array of calls");
        for (size_t i = 0; i < calls->size(); ++i)
            in.calls.push_back(ReadCall((*calls)[i], At(std::string("calls"), i), known));
    }
    return in;
}

} // namespace qvlrunner
