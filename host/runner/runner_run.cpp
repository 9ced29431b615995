// qvl-host: building the drawing, running the calls, describing the result.
#include <cmath>
#include <exception>
#include <memory>

#include "qvl_runner.h"

namespace qvlrunner
{
namespace
{

using qvlhost::LispValue;

std::string ErrorText(Acad::ErrorStatus es)
{
    return "the host answered error status " + std::to_string(static_cast<int>(es));
}

class Runner
{
public:
    explicit Runner(const InputSpec& input) : m_input(input) {}

    RunResult Run(const std::string& modulePath);

private:
    void BuildDrawing();
    AcDbObjectId Resolve(const EntityRef& ref) const;
    void InjectFaults(const std::vector<FaultSpec>& faults) const;
    LispValue ToLisp(const Json& j) const;
    Json FromLisp(const LispValue& v) const;
    Json NameOf(int64_t handle) const;
    Json TakeRecords() const;
    Json RunCall(qvlhost::Module& module, const CallSpec& call);
    Json DescribeEntity(AcDbObjectId id, const AcDbEntity& ent) const;
    Json DescribeDrawing() const;

    const InputSpec& m_input;
    std::map<std::string, AcDbObjectId> m_idByKey;
    std::set<std::string> m_knownKeys; // the keys of m_idByKey, built once with the drawing
    std::map<int64_t, Json> m_nameByHandle; // host handle -> input handle
    bool m_exceptionEscaped = false;
};

// Starts a new drawing and adds one entity per input spec, in input order. Any host status other
// than eOk stops the build with an InputError whose path is the spec's location plus the failing
// field, for example "<where>.properties.layer".
void Runner::BuildDrawing()
{
    qvlhost::NewDrawing();
    for (const EntitySpec& e : m_input.entities) {
        AcDbEntity* ent = nullptr;
        // Reports a failing host status against the field being set. The entity is still owned by
        // a unique_ptr at every call, so throwing from here deletes it.
        auto check = [&](Acad::ErrorStatus s, const char* field) {
            if (s != Acad::eOk)
                throw InputError(e.where + "." + field, ErrorText(s));
        };
        // A derived_polyline is created as AcDbQvlDerivedPolyline but handled through an
        // AcDbPolyline pointer, so both classes share the vertex and width code below.
        if (e.cls == "polyline" || e.cls == "derived_polyline") {
            std::unique_ptr<AcDbPolyline> pl(e.cls == "polyline" ? new AcDbPolyline()
                                                                 : new AcDbQvlDerivedPolyline());
            for (size_t i = 0; i < e.vertices.size(); ++i) {
                const VertexSpec& v = e.vertices[i];
                // When widths is not empty it is read at every vertex index, so it must hold one
                // start and end pair per vertex; when it is empty every vertex gets zero widths.
                const double sw = e.widths.empty() ? 0.0 : e.widths[i].first;
                const double ew = e.widths.empty() ? 0.0 : e.widths[i].second;
                // Index i always equals the current vertex count here, so each vertex is appended
                // at the end.
                check(pl->addVertexAt(static_cast<unsigned>(i), AcGePoint2d(v.x, v.y), v.bulge, sw, ew), "vertices");
            }
            pl->setClosed(e.closed);
            if (e.hasConstantWidth)
                check(pl->setConstantWidth(e.constantWidth), "constant_width");
            // Ownership moves from pl to ent and then straight into owned below, so a later
            // property failure still frees the polyline.
            ent = pl.release();
        } else if (e.cls == "line") {
            ent = new AcDbLine(AcGePoint3d(e.start[0], e.start[1], e.start[2]),
                               AcGePoint3d(e.end[0], e.end[1], e.end[2]));
        } else {
            ent = new AcDbCircle(AcGePoint3d(e.center[0], e.center[1], e.center[2]), e.radius);
        }
        std::unique_ptr<AcDbEntity> owned(ent);
        if (e.hasLayer)
            check(ent->setLayer(e.layer.c_str()), "properties.layer");
        if (e.hasColor)
            check(ent->setColorIndex(e.color), "properties.color");
        if (e.hasLinetype)
            check(ent->setLinetype(e.linetype.c_str()), "properties.linetype");
        if (e.hasLineweight)
            check(ent->setLineWeight(static_cast<AcDb::LineWeight>(e.lineweight)), "properties.lineweight");
        if (e.hasLinetypeScale)
            check(ent->setLinetypeScale(e.linetypeScale), "properties.linetype_scale");

        // The entity is released to the host before the id is checked. A null id means the host
        // refused it, and the spec is reported as bad input.
        const AcDbObjectId id = qvlhost::AddEntity(owned.release());
        if (id.isNull())
            throw InputError(e.where, "the host did not take the entity");
        // With a duplicate key the later entity's id wins here, while m_nameByHandle keeps an
        // entry for both host handles.
        m_idByKey[e.key] = id;
        m_knownKeys.insert(e.key);
        m_nameByHandle[id.handle()] = e.handle;

        // Each xdict entry is stored as an xrecord, under its own name, in the entity's extension
        // dictionary.
        for (const auto& entry : e.xdict) {
            AcDbXrecord rec;
            check(rec.setData(entry.second), "xdict");
            qvlhost::SetExtensionEntry(id, entry.first, rec);
        }
        // Erasing happens after the entity is added and recorded, so key references to it still
        // resolve. The object is closed before the erase status is checked, so a failed erase does
        // not leave it open.
        if (e.erased) {
            AcDbObject* obj = nullptr;
            check(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), "erased");
            const Acad::ErrorStatus erased = obj->erase();
            obj->close();
            check(erased, "erased");
        }
    }
}

// Looks up an object id either by host number, through the drawing, or by input key. An unknown
// key gives a null id, which callers treat as "names nothing".
AcDbObjectId Runner::Resolve(const EntityRef& ref) const
{
    if (ref.isHostNumber)
        return qvlhost::Drawing()->qvlIdFromHandle(ref.hostNumber);
    auto it = m_idByKey.find(ref.key);
    return it == m_idByKey.end() ? AcDbObjectId() : it->second;
}

// Turns each fault spec into a host fault rule and arms it. The target decides rule.handle: kAny
// leaves the rule's default handle. Entity and extension dictionary targets must resolve, or the
// spec is rejected as an InputError.
void Runner::InjectFaults(const std::vector<FaultSpec>& faults) const
{
    for (const FaultSpec& f : faults) {
        qvlhost::FaultRule rule;
        rule.kind = f.kind;
        rule.skip = f.skip;
        rule.count = f.count;
        rule.name = f.name;
        switch (f.target) {
        case FaultSpec::kAny:
            break;
        case FaultSpec::kEntity: {
            const AcDbObjectId id = Resolve(f.ref);
            if (id.isNull())
                throw InputError(f.where + ".ent", "names no object of the drawing");
            rule.handle = id.handle();
            break;
        }
        case FaultSpec::kXdictOf: {
            const AcDbObjectId id = Resolve(f.ref);
            // A null id skips the lookup, so an unresolved reference and an entity without a
            // dictionary both end in the same error below.
            const AcDbObject* obj = id.isNull() ? nullptr : qvlhost::Drawing()->qvlPeek(id);
            const AcDbObjectId dict = obj ? obj->extensionDictionary() : AcDbObjectId();
            if (dict.isNull())
                throw InputError(f.where + ".xdict_of", "the entity has no extension dictionary");
            rule.handle = dict.handle();
            break;
        }
        case FaultSpec::kModelSpace:
            rule.handle = qvlhost::Drawing()->qvlModelSpaceId().handle();
            break;
        case FaultSpec::kHostHandle:
            rule.handle = f.hostHandle;
            break;
        }
        qvlhost::InjectFault(rule);
    }
}

// Converts a JSON argument to a Lisp value. Null and false both become nil, true becomes T,
// integers are read as int64, and arrays are converted element by element into a list.
LispValue Runner::ToLisp(const Json& j) const
{
    switch (j.type()) {
    case Json::value_t::null:
        return LispValue::Nil();
    case Json::value_t::boolean:
        return j.get<bool>() ? LispValue::True() : LispValue::Nil();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return LispValue::Int(j.get<int64_t>());
    case Json::value_t::number_float:
        return LispValue::Real(j.get<double>());
    case Json::value_t::string:
        return LispValue::String(Widen(j.get<std::string>()));
    case Json::value_t::array: {
        std::vector<LispValue> items;
        for (const Json& item : j)
            items.push_back(ToLisp(item));
        return LispValue::List(std::move(items));
    }
    default:
        break;
    }
    // A value object, checked when the input was read.
    const std::string key = j.begin().key();
    const Json& v = j.begin().value();
    if (key == "ent") {
        const EntityRef ref = ReadEntityRef(v, "", m_knownKeys);
        const AcDbObjectId id = Resolve(ref);
        if (!id.isNull())
            return LispValue::Ename(id);
        // When the reference resolves to nothing, an ename is still passed, carrying the
        // reference's host number, so the call sees a name with no object behind it.
        return LispValue::EnameHandle(ref.hostNumber); // a name that names nothing
    }
    if (key == "ename")
        return LispValue::EnameHandle(v.get<int64_t>());
    if (key == "real")
        return LispValue::Real(ReadNumber(v, ""));
    if (key == "int")
        return LispValue::Int(v.get<int64_t>());
    return LispValue::Point(ReadNumber(v[0], ""), ReadNumber(v[1], ""));
}

// Maps a host handle back to the handle the input gave that entity. A handle the input never
// created is written as "#" plus its number, so host handle 42 becomes "#42".
Json Runner::NameOf(int64_t handle) const
{
    auto it = m_nameByHandle.find(handle);
    if (it != m_nameByHandle.end())
        return it->second;
    return "#" + std::to_string(handle);
}

// Converts a Lisp result back to JSON, roughly mirroring ToLisp. Non-finite reals are wrapped as
// {"real": ...} because plain JSON numbers cannot hold them. Enames become {"ent": name} through
// NameOf, and any kind without a JSON form is reported by its restype number.
Json Runner::FromLisp(const LispValue& v) const
{
    switch (v.kind) {
    case LispValue::kNil:
        return nullptr;
    case LispValue::kT:
        return true;
    case LispValue::kInt:
        return v.integer;
    case LispValue::kReal:
        if (!std::isfinite(v.real))
            return Json{{"real", WriteNumber(v.real)}};
        return v.real;
    case LispValue::kString:
        return Narrow(v.text);
    case LispValue::kEname:
        return Json{{"ent", NameOf(v.integer)}};
    case LispValue::kList: {
        Json list = Json::array();
        for (const LispValue& item : v.items)
            list.push_back(FromLisp(item));
        return list;
    }
    case LispValue::kPoint:
        return Json{{"point", Json::array({WriteNumber(v.point[0]), WriteNumber(v.point[1])})}};
    case LispValue::kOther:
        break;
    }
    return Json{{"restype", v.integer}};
}

// Gathers the host's message boxes, debug lines, fail reports and host errors into one object,
// then clears them so the next step starts with empty records. Callers merge these four keys into
// their own result objects.
Json Runner::TakeRecords() const
{
    Json out = Json::object();
    Json boxes = Json::array();
    for (const qvlhost::MessageBoxRecord& m : qvlhost::MessageBoxes())
        boxes.push_back(Json{{"caption", Narrow(m.caption)}, {"text", Narrow(m.text)}, {"type", m.type}});
    Json debug = Json::array();
    for (const std::wstring& line : qvlhost::DebugOutput())
        debug.push_back(Narrow(line));
    Json fails = Json::array();
    for (const std::wstring& line : qvlhost::FailReports())
        fails.push_back(Narrow(line));
    Json errors = Json::array();
    for (const std::wstring& line : qvlhost::HostErrors())
        errors.push_back(Narrow(line));
    out["messages"] = boxes;
    out["debug"] = debug;
    out["fail_reports"] = fails;
    out["host_errors"] = errors;
    qvlhost::ClearRecords();
    return out;
}

// Runs one input call and describes its outcome. Arguments are converted first, so a bad argument
// fails before faults are armed or records cleared.
Json Runner::RunCall(qvlhost::Module& module, const CallSpec& call)
{
    Json out = Json::object();
    if (call.byCode)
        out["code"] = call.code;
    else
        out["function"] = Narrow(call.function);

    std::vector<LispValue> args;
    for (const Json& a : call.args)
        args.push_back(ToLisp(a));

    if (!call.faults.empty()) {
        // The call's own faults act for this call only; the run's faults
        // are armed afresh around it.
        qvlhost::ClearFaults();
        InjectFaults(m_input.faults);
        InjectFaults(call.faults);
    }
    // Records left from earlier steps are dropped here, so the result holds only what this call
    // produced.
    qvlhost::ClearRecords();
    bool registered = true;
    std::string exception;
    try {
        if (call.byCode) {
            // acutRelRb frees the argument chain even when Invoke throws.
            std::unique_ptr<resbuf, int (*)(resbuf*)> chain(qvlhost::BuildArgs(args), acutRelRb);
            module.Invoke(call.code, chain.get());
        } else {
            // Call returns false when the named function is not available. That case is reported
            // as "registered": false with no answer.
            registered = module.Call(call.function, args);
        }
    } catch (const std::exception& e) {
        exception = e.what();
    } catch (...) {
        exception = "an exception that is not a std::exception";
    }
    // Only the run's faults are re-armed, so the call's own faults do not reach later calls or the
    // final description.
    if (!call.faults.empty()) {
        qvlhost::ClearFaults();
        InjectFaults(m_input.faults);
    }

    if (!registered)
        out["registered"] = false;
    // The answer is taken only when the function existed and the host recorded an answer;
    // otherwise "answer" is null.
    const bool answered = registered && qvlhost::AnswerSet();
    out["answered"] = answered;
    out["answer"] = answered ? FromLisp(qvlhost::Answer()) : Json();
    const Json records = TakeRecords();
    for (auto it = records.begin(); it != records.end(); ++it)
        out[it.key()] = it.value();
    if (!exception.empty()) {
        out["exception"] = exception;
        m_exceptionEscaped = true;
    }
    // Counts of objects still open and document locks still held are written only when nonzero, so
    // a clean call has neither key.
    const int open = qvlhost::Drawing()->qvlOpenCount();
    if (open != 0)
        out["objects_left_open"] = open;
    if (qvlhost::DocLocksHeld() != 0)
        out["doc_locks_held"] = qvlhost::DocLocksHeld();
    return out;
}

// Maps an entity's exact class, compared by identity of its class descriptor, to the class names
// the input uses. Any other class gives nullptr, and the caller then falls back to the host's
// class name.
const char* ClassName(const AcDbEntity& ent)
{
    const AcRxClass* cls = ent.isA();
    if (cls == AcDbPolyline::desc())
        return "polyline";
    if (cls == AcDbQvlDerivedPolyline::desc())
        return "derived_polyline";
    if (cls == AcDbLine::desc())
        return "line";
    if (cls == AcDbCircle::desc())
        return "circle";
    return nullptr;
}

Json Coords(const AcGePoint3d& p)
{
    return Json::array({WriteNumber(p.x), WriteNumber(p.y), WriteNumber(p.z)});
}

// Describes one entity in the same shape the input uses, with the handle translated back through
// NameOf. The class-specific geometry comes first, then the common properties, the extension
// dictionary contents and the erased flag.
Json Runner::DescribeEntity(AcDbObjectId id, const AcDbEntity& ent) const
{
    Json out = Json::object();
    out["handle"] = NameOf(id.handle());
    const char* cls = ClassName(ent);
    out["class"] = cls ? Json(cls) : Json(Narrow(ent.isA()->name()));
    if (const AcDbPolyline* pl = AcDbPolyline::cast(&ent)) {
        out["closed"] = pl->isClosed();
        Json verts = Json::array();
        Json widths = Json::array();
        for (unsigned int i = 0; i < pl->numVerts(); ++i) {
            AcGePoint2d pt;
            double bulge = 0.0, sw = 0.0, ew = 0.0;
            pl->getPointAt(i, pt);
            pl->getBulgeAt(i, bulge);
            pl->getWidthsAt(i, sw, ew);
            verts.push_back(Json::array({WriteNumber(pt.x), WriteNumber(pt.y), WriteNumber(bulge)}));
            widths.push_back(Json::array({WriteNumber(sw), WriteNumber(ew)}));
        }
        out["vertices"] = verts;
        double width = 0.0;
        // A successful constant-width query is written as constant_width. Otherwise the per-vertex
        // widths are written, matching the two ways the input can give widths.
        if (pl->getConstantWidth(width) == Acad::eOk)
            out["constant_width"] = WriteNumber(width);
        else
            out["widths"] = widths;
    } else if (const AcDbLine* line = AcDbLine::cast(&ent)) {
        out["start"] = Coords(line->startPoint());
        out["end"] = Coords(line->endPoint());
    } else if (const AcDbCircle* circle = AcDbCircle::cast(&ent)) {
        out["center"] = Coords(circle->center());
        out["radius"] = WriteNumber(circle->radius());
    }
    out["properties"] = Json{{"layer", Narrow(ent.layer())},
                             {"color", ent.colorIndex()},
                             {"linetype", Narrow(ent.linetype())},
                             {"lineweight", static_cast<int>(ent.lineWeight())},
                             {"linetype_scale", WriteNumber(ent.linetypeScale())}};
    // The entity's extension dictionary is listed only if it exists and is a dictionary. Xrecords
    // appear as their string lists, and any other entry as its class name, or "none" when the
    // entry's object cannot be found.
    const AcDbObjectId dictId = ent.extensionDictionary();
    const AcDbDictionary* dict =
        dictId.isNull() ? nullptr : AcDbDictionary::cast(qvlhost::Drawing()->qvlPeek(dictId));
    if (dict) {
        Json xdict = Json::object();
        for (const auto& entry : dict->qvlEntries()) {
            const AcDbObject* obj = qvlhost::Drawing()->qvlPeek(entry.second);
            if (const AcDbXrecord* rec = AcDbXrecord::cast(obj)) {
                Json strings = Json::array();
                for (const std::wstring& s : rec->data())
                    strings.push_back(Narrow(s));
                xdict[Narrow(entry.first)] = strings;
            } else {
                xdict[Narrow(entry.first)] = Json{{"class", obj ? Narrow(obj->isA()->name()) : "none"}};
            }
        }
        out["xdict"] = xdict;
    }
    out["erased"] = id.isErased();
    return out;
}

// Lists every id the drawing holds that casts to an entity; other objects, such as dictionaries
// and xrecords, are skipped.
Json Runner::DescribeDrawing() const
{
    Json out = Json::array();
    AcDbDatabase* db = qvlhost::Drawing();
    for (const AcDbObjectId& id : db->qvlAllIds()) {
        const AcDbEntity* ent = AcDbEntity::cast(db->qvlPeek(id));
        if (ent)
            out.push_back(DescribeEntity(id, *ent));
    }
    return out;
}

// Runs the whole sequence. Faults are cleared before the drawing is built and armed only after the
// module loads, so building and loading run without injected faults while Start and the calls run
// with them. Records from build and load are cleared before Start, so the load report holds only
// what Start produced.
RunResult Runner::Run(const std::string& modulePath)
{
    qvlhost::ClearFaults();
    BuildDrawing();
    qvlhost::Module module;
    // A module that fails to load ends the run with a ModuleError and no report.
    if (!module.Load(modulePath))
        throw ModuleError("cannot load the module " + modulePath + ": " + module.error());
    InjectFaults(m_input.faults);
    qvlhost::ClearRecords();

    Json report = Json::object();
    Json load = Json::object();
    std::string exception;
    try {
        module.Start();
    } catch (const std::exception& e) {
        exception = e.what();
    } catch (...) {
        exception = "an exception that is not a std::exception";
    }
    Json registered = Json::array();
    for (const auto& fn : qvlhost::RegisteredFunctions())
        registered.push_back(Narrow(fn.first));
    load["registered"] = registered;
    load["unlocked"] = qvlhost::AppUnlocked(module.appId());
    load["mdi_aware"] = qvlhost::AppMdiAware(module.appId());
    const Json records = TakeRecords();
    for (auto it = records.begin(); it != records.end(); ++it)
        load[it.key()] = it.value();
    if (!exception.empty()) {
        load["exception"] = exception;
        m_exceptionEscaped = true;
    }
    report["load"] = load;

    Json calls = Json::array();
    for (const CallSpec& call : m_input.calls)
        calls.push_back(RunCall(module, call));
    report["calls"] = calls;
    // Faults are cleared before the drawing is read back, so the final description is not affected
    // by injected faults.
    qvlhost::ClearFaults();
    report["entities"] = DescribeDrawing();

    // An exception from Unload is not reported in the result text; it only sets the escaped flag.
    try {
        module.Unload();
    } catch (...) {
        m_exceptionEscaped = true;
    }
    RunResult result;
    result.report = std::move(report);
    result.exceptionEscaped = m_exceptionEscaped;
    return result;
}

} // namespace

// A fresh Runner is made for each run, so its key maps and exception flag start empty.
RunResult Run(const InputSpec& input, const std::string& modulePath)
{
    Runner runner(input);
    return runner.Run(modulePath);
}

} // namespace qvlrunner
