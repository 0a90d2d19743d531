// Feeds arbitrary bytes to the project-file loader as the "Contents" stream of a layout.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVEXMARASettings* app = new CVEXMARASettings;
    static CVEXMARADoc* doc = new CVEXMARADoc;
    (void)app;
    doc->LoadContents(data, size);
    return 0;
}
