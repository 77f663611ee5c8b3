/*
 * Fills the editor's class table: the constructor pairs each class id with a small function that
 * supplies the object, so a caller needs just the id and an interface. Most of these functions
 * allocate a new object per call, while the resource manager's hands out the one shared instance.
 * The table itself is built on the first call of GetEditorClassDirector.
 */
#include "EditorClassDirector.h"

#include "framework/resources/LZOCompressor.h"
#include "framework/resources/QNDBKeyList.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNDBSegmentFileDB.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNDBSegmentMemory.h"
#include "framework/resources/QNLZCompressor.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/resources/QNStringResource.h"

#include <new>

namespace {

// Each answers a new object with a zero count (a segment as its segment interface, the
// memory segment as its own), or null when memory runs out; the COM object asks it for the
// wanted interface.
cIQNUnknown* CreateFileDBSegment() {
    // Going through cIQNDBSegment settles which interface base the answer points to. A class that
    // reached cIQNUnknown by more than one path could not be converted to it directly.
    auto* segment = new (std::nothrow) cQNDBSegmentFileDB();
    return segment ? static_cast<cIQNDBSegment*>(segment) : nullptr;
}

cIQNUnknown* CreateIndexedFileSegment() {
    auto* segment = new (std::nothrow) cQNDBSegmentIndexedFile();
    return segment ? static_cast<cIQNDBSegment*>(segment) : nullptr;
}

cIQNUnknown* CreateKeyList() {
    auto* list = new (std::nothrow) cQNDBKeyList();
    return list ? static_cast<cIQNDBKeyList*>(list) : nullptr;
}

cIQNUnknown* CreateDirectorySegment() {
    auto* segment = new (std::nothrow) cQNDBSegmentDirectory();
    return segment ? static_cast<cIQNDBSegment*>(segment) : nullptr;
}

cIQNUnknown* CreateStringResourceFactory() {
    auto* factory = new (std::nothrow) cQNStringResourceFactory();
    return factory ? static_cast<cIQNPersistResourceFactory*>(factory) : nullptr;
}

cIQNUnknown* CreateMemorySegment() {
    auto* segment = new (std::nothrow) cQNDBSegmentMemory();
    return segment ? static_cast<cIQNDBSegmentMemory*>(segment) : nullptr;
}

// The one manager of the process, as its manager interface.
cIQNUnknown* CreatePersistResourceManager() {
    // Makes nothing of its own, so creations through this id share one object and its state. A
    // caller must not expect a fresh manager.
    return GetPersistResourceManager();
}

cIQNUnknown* CreateLZCompressor() {
    auto* compressor = new (std::nothrow) cQNLZCompressor();
    return compressor ? static_cast<cIQNCompressor*>(compressor) : nullptr;
}

cIQNUnknown* CreateLZOCompressor() {
    auto* compressor = new (std::nothrow) cLZOCompressor();
    return compressor ? static_cast<cIQNCompressor*>(compressor) : nullptr;
}

} // namespace

cEditorClassDirector::cEditorClassDirector() {
    // The functions are passed, not called, so this constructor makes none of the objects. A
    // further class needs its own function above and a line here.
    AddClass(kCLSID_QNDBSegmentFileDB, CreateFileDBSegment, 0);
    AddClass(kCLSID_QNDBSegmentIndexedFile, CreateIndexedFileSegment, 0);
    AddClass(kCLSID_QNDBKeyList, CreateKeyList, 0);
    AddClass(kCLSID_QNDBSegmentDirectory, CreateDirectorySegment, 0);
    AddClass(kCLSID_QNStringResourceFactory, CreateStringResourceFactory, 0);
    AddClass(kCLSID_QNDBSegmentMemory, CreateMemorySegment, 0);
    AddClass(kCLSID_QNPersistResourceManager, CreatePersistResourceManager, 0);
    AddClass(kCLSID_QNLZCompressor, CreateLZCompressor, 0);
    AddClass(kCLSID_LZOCompressor, CreateLZOCompressor, 0);
}

cEditorClassDirector* GetEditorClassDirector() {
    // A function-local static is built when control first gets here, so callers do not depend on
    // the order in which globals are initialised.
    static cEditorClassDirector director;
    return &director;
}

cIQNPersistResourceManager* GetPersistResourceManager() {
    return cQNPersistResourceManager::GetInstance()->GetInterface();
}
