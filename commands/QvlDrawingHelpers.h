// Reading and writing the current drawing, and the one routine that shows a
// message to the user.
#pragma once

#include <string>

#include "QvlItems.h"
#include "acdb.h"

// Key of the extension-dictionary entry that follows an area onto its pieces.
constexpr const wchar_t* kMapfileKey = L"Orrin_Mapfile";

void ShowErrorMessage(const std::wstring& text);

int CopyEntityProperties(AcDbObjectId sourceId, AcDbEntity* target);
AcDbPolyline* RingToPolyline(const QvlRing& ring);             // caller owns; null below 3 points
AcDbPolyline* LinestringToPolyline(const QvlLinestring& line); // caller owns; null below 2 points
int PolylineToPolygon(const AcDbObject* object, QvlPolygon& polygon);
int PolylineToLinestring(const AcDbObject* object, QvlLinestring& line);
int OpenPolylines(const QvlIdList& ids, std::list<QvlSourcePolyline>& sources);
int LoadPolygonItems(const QvlIdList& ids, QvlPolygonItemList& items);
// Takes the entity over: it is appended and closed, or deleted.
AcDbObjectId AppendToBlock(AcDbObjectId blockId, AcDbEntity* entity);
AcDbObjectId FindBlockRecord(AcDbDatabase* db, const std::wstring& name);
void EraseEntity(AcDbObjectId id);
void WriteExtensionEntry(AcDbObjectId targetId, const std::wstring& key, const AcDbObject* object);
// Sets object to a copy owned by the caller, or to null.
void ReadExtensionEntry(AcDbObjectId sourceId, const std::wstring& key, AcDbObject*& object);
