// qvl-host, the scriptable host: reads a drawing and a list of LISP calls
// from a JSON file, lets a plug-in module run the calls on the drawing, and
// reports the answers, what the plug-in showed or wrote to the debugger, and
// the drawing afterwards, as JSON.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvl_host.h"

namespace qvlrunner
{

using Json = nlohmann::ordered_json;

// A fault of the input (file, JSON, fields, references): reported on stderr
// with exit code 2, before anything is written.
class InputError : public std::runtime_error
{
public:
    explicit InputError(const std::string& what) : std::runtime_error(what) {}
    InputError(const std::string& where, const std::string& what)
        : std::runtime_error(where.empty() ? what : where + ": " + what)
    {
    }
};

// The module could not be loaded (also exit code 2).
class ModuleError : public InputError
{
public:
    using InputError::InputError;
};

// --- values --------------------------------------------------------------

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& text); // UTF-8; invalid code points become U+FFFD

// A number: a JSON number, or "nan", "inf", "-inf" for values JSON cannot
// hold. WriteNumber gives the same forms back.
double ReadNumber(const Json& j, const std::string& where);
Json WriteNumber(double v);

// --- the input, checked ----------------------------------------------------

// A reference to an entity: a handle of the input file (string or integer),
// or "#<n>", the host's number of an entity (how the report names entities
// that the plug-in made).
struct EntityRef
{
    bool isHostNumber = false;
    int64_t hostNumber = 0;
    std::string key; // the input handle's key (see HandleKey)
};

// The key of an input handle: "s:<text>" or "i:<number>". Throws for other
// types, an empty string and a string starting with '#'.
std::string HandleKey(const Json& handle, const std::string& where);
std::string HandleText(const Json& handle); // for messages
// Reads an entity reference; an input handle must be among the known keys.
EntityRef ReadEntityRef(const Json& j, const std::string& where, const std::set<std::string>& known);

struct VertexSpec
{
    double x = 0.0, y = 0.0, bulge = 0.0;
};

struct EntitySpec
{
    std::string where;
    Json handle; // as written in the file
    std::string key;
    std::string cls; // polyline, derived_polyline, line, circle
    // Polylines.
    bool closed = false;
    std::vector<VertexSpec> vertices;
    bool hasConstantWidth = false;
    double constantWidth = 0.0;
    std::vector<std::pair<double, double>> widths; // per vertex, or empty
    // Lines and circles.
    double start[3] = {0, 0, 0}, end[3] = {0, 0, 0}, center[3] = {0, 0, 0};
    double radius = 0.0;
    // Properties, each only when given.
    bool hasLayer = false, hasColor = false, hasLinetype = false, hasLineweight = false, hasLinetypeScale = false;
    std::wstring layer, linetype;
    int color = 0, lineweight = 0;
    double linetypeScale = 1.0;
    // Extension dictionary entries: key -> strings of an xrecord.
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> xdict;
    bool erased = false;
};

struct FaultSpec
{
    std::string where;
    qvlhost::Fault kind = qvlhost::Fault::kRefuseDocLock;
    int skip = 0;
    int count = -1;
    enum Target
    {
        kAny,
        kEntity,     // the entity itself
        kXdictOf,    // the entity's extension dictionary
        kModelSpace, // the model-space block table record
        kHostHandle, // a host handle given as a number
    } target = kAny;
    EntityRef ref;
    int64_t hostHandle = 0;
    std::wstring name; // refuse_defun
};

struct CallSpec
{
    std::string where;
    bool byCode = false;
    std::wstring function;
    short code = 0;
    Json args = Json::array();
    std::vector<FaultSpec> faults;
};

struct InputSpec
{
    std::vector<EntitySpec> entities;
    std::vector<FaultSpec> faults;
    std::vector<CallSpec> calls;
};

// Reads and checks the whole input (types, known classes and fault kinds,
// references to input handles). Throws InputError.
InputSpec ParseInput(const Json& root);
Json LoadJsonFile(const std::string& path); // "-" reads stdin

// --- the run -----------------------------------------------------------------

struct RunResult
{
    Json report;
    bool exceptionEscaped = false; // the plug-in let an exception out
};

// Makes a new drawing from the input, loads the module (kInitAppMsg,
// kLoadDwgMsg), runs the calls and describes the drawing afterwards.
// Throws InputError for references that only fail at run time and when the
// module cannot be loaded.
RunResult Run(const InputSpec& input, const std::string& modulePath);

} // namespace qvlrunner
