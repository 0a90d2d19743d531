/*
 * Holds the table of supported recorders and turns its rows into device kinds. While static
 * objects are initialised, each row is registered under its kind together with a factory; when the
 * factory is called, it passes the configuration and its row to CreateRecorder, which picks the
 * class by family. A new model of an existing family therefore needs only a new row.
 */
#include "platform/devices/recorders/families.h"

#include <string>

namespace vxrec {

// The table is a static local, built on the first call, so registration during start-up can use it
// whatever the order of initialisation. Pointers to its rows stay valid afterwards.
const std::vector<ModelInfo>& RecorderModels()
{
    // One row per supported recorder, with the inquiry strings that select its driver.
    static const std::vector<ModelInfo> models = {
        {"sony-cdu920s", "Sony CDU920S", Family::Sony, "SONY", "CD-R   CDU920S", "1.0d", 5, 2, false, true, 0x100000},
        {"sony-cdu924s", "Sony CDU924S", Family::Sony, "SONY", "CD-R   CDU924S", "1.1a", 5, 2, false, true, 0x100000},
        {"yamaha-cdr100", "Yamaha CDR100", Family::Yamaha, "YAMAHA", "CDR100", "1.11", 4, 4, false, true, 0x80000},
        {"yamaha-cdr102", "Yamaha CDR102", Family::Yamaha, "YAMAHA", "CDR102", "1.00", 4, 2, false, true, 0x80000},
        {"ims-cdd521", "Philips CDD521", Family::Ims, "IMS", "CDD521", "2.03", 4, 2, false, false, 0x40000},
        {"ims-cdd522", "Philips CDD522", Family::Ims, "IMS", "CDD522", "1.06", 4, 2, true, false, 0x100000},
        {"ims-cdd2000", "Philips CDD2000", Family::Ims, "IMS", "CDD2000", "1.24", 5, 2, true, true, 0x100000},
        {"philips-cdd2000", "Philips CDD2000", Family::Ims, "PHILIPS", "CDD2000", "1.26", 5, 2, true, true, 0x100000},
        {"hp-c4324", "HP SureStore CD-Writer", Family::Ims, "HP", "C4324/C4325", "1.20", 5, 2, true, true, 0x100000},
        {"ricoh-ro1420c", "Ricoh RO-1420C", Family::Ricoh, "RICOH", "RO-1420C", "1.03", 5, 2, false, true, 0x80000},
        {"acer-cr1420c", "Acer CR-1420C", Family::Ricoh, "ACER", "CR-1420C", "1.03", 5, 2, false, true, 0x80000},
    };
    return models;
}

// Looks up by kind, which tells apart rows that share a display name, such as the two for the
// Philips CDD2000. An unknown kind gives null.
const ModelInfo* FindRecorderModel(std::string_view kind)
{
    for (const auto& m : RecorderModels())
        if (kind == m.kind)
            return &m;
    return nullptr;
}

std::unique_ptr<Recorder> CreateRecorder(const DeviceConfig& config, const ModelInfo& m)
{
    switch (m.family) {
    case Family::Sony: return std::make_unique<SonyRecorder>(config, m);
    case Family::Ricoh: return std::make_unique<RicohRecorder>(config, m);
    case Family::Ims: return std::make_unique<ImsRecorder>(config, m);
    case Family::Yamaha: return std::make_unique<YamahaRecorder>(config, m);
    }
    return nullptr;
}

namespace {

// Every model becomes a device kind of the bus when this library loads.
const bool g_registered = [] {
    for (const auto& m : RecorderModels()) {
        // The factory outlives this loop, so it captures a pointer to the row in the static table
        // and not the loop's reference.
        const ModelInfo* model = &m;
        vx::dev::RegisterDeviceKind(m.kind, [model](const DeviceConfig& config) -> std::unique_ptr<vx::dev::ScsiDevice> {
            return CreateRecorder(config, *model);
        });
    }
    return true;
}();

}  // namespace

}  // namespace vxrec
