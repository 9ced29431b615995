// A small plug-in module for the host's own tests: it registers a few LISP
// functions and answers them, so that the loader, the entry-point messages,
// the argument and answer chains and the records can be checked through
// dlopen, independently of the real plug-in.
#include "acdb.h"
#include "acrx.h"
#include "adslisp.h"
#include "winstub.h"

namespace
{
const ACHAR* const kNames[] = {L"fake_echo", L"fake_names", L"fake_erase", L"fake_warn"};

// Answers the arguments unchanged.
void Echo()
{
    resbuf* args = acedGetArgs();
    if (args)
        acedRetList(args);
    else
        acedRetNil();
    acutRelRb(args);
}

// Answers the names of the model-space entities that are not erased, as a
// flat list.
void Names()
{
    AcDbDatabase* db = acdbHostApplicationServices()->workingDatabase();
    AcDbBlockTableRecord* model = nullptr;
    if (!db || acdbOpenObject(model, db->qvlModelSpaceId(), AcDb::kForRead) != Acad::eOk)
    {
        acedRetNil();
        return;
    }
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (const AcDbObjectId& id : model->qvlEntities())
    {
        if (id.isErased())
            continue;
        ads_name name;
        acdbGetAdsName(name, id);
        resbuf* rb = acutBuildList(RTENAME, name, 0);
        if (tail)
            tail->rbnext = rb;
        else
            head = rb;
        tail = rb;
    }
    model->close();
    if (head)
        acedRetList(head);
    else
        acedRetNil();
    acutRelRb(head);
}

// Erases every named entity; answers T.
void Erase()
{
    resbuf* args = acedGetArgs();
    for (resbuf* rb = args; rb; rb = rb->rbnext)
    {
        if (rb->restype != RTENAME)
            continue;
        AcDbObjectId id;
        if (acdbGetObjectId(id, rb->resval.rlname) != Acad::eOk)
            continue;
        AcDbObject* obj = nullptr;
        if (acdbOpenAcDbObject(obj, id, AcDb::kForWrite) != Acad::eOk)
            continue;
        obj->erase();
        obj->close();
    }
    acutRelRb(args);
    acedRetT();
}

void Warn()
{
    MessageBoxW(adsw_acadMainWnd(), L"Ошибка 1", L"Сообщение об ошибке", MB_OK | MB_ICONWARNING);
    OutputDebugStringA("\nнарочно: 1");
    OutputDebugStringW(L"\nwide");
    acedRetNil();
}
} // namespace

extern "C" AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appId)
{
    switch (msg)
    {
    case AcRx::kInitAppMsg:
    {
        auto* linker = static_cast<AcRxDynamicLinker*>(acrxSysRegistry()->at(ACRX_DYNAMIC_LINKER));
        linker->unlockApplication(appId);
        linker->registerAppMDIAware(appId);
        break;
    }
    case AcRx::kLoadDwgMsg:
        for (short code = 0; code < 4; ++code)
            if (acedDefun(kNames[code], code) != RTNORM)
                break;
        break;
    case AcRx::kInvkSubrMsg:
        switch (acedGetFunCode())
        {
        case 0:
            Echo();
            break;
        case 1:
            Names();
            break;
        case 2:
            Erase();
            break;
        case 3:
            Warn();
            break;
        default:
            acdbFail(L"fake: unknown function code");
            break;
        }
        break;
    case AcRx::kUnloadAppMsg:
        OutputDebugStringW(L"fake: unloaded");
        break;
    default:
        break;
    }
    return AcRx::kRetOK;
}
