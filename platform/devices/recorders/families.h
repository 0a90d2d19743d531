// The four recorder families' command sets over the shared recorder model.
#pragma once

#include "platform/devices/recorders/recorder.h"

namespace vxrec {

class SonyRecorder : public Recorder {
public:
    SonyRecorder(const DeviceConfig& config, const ModelInfo& m);

protected:
    bool Vendor(Ctx& c) override;
    DataDir VendorDirection(uint8_t op) const override;
    void SenseCode(Err e, uint8_t& key, uint8_t& asc, uint8_t& ascq) const override;
    bool SensePage(uint8_t code, uint8_t pageControl, std::vector<uint8_t>& page) override;
    bool SelectPage(Ctx& c, const uint8_t* page, uint32_t len) override;
    std::vector<uint8_t> PageCodes() const override;
    void Write10(Ctx& c) override;
    void SynchronizeCache(Ctx& c) override;
    void OnNewDisc() override;
    bool ReportsRecordableArea() const override { return false; }

private:
    bool OpenPending(Ctx& c, int requested);
    uint8_t SpeedCode() const;

    uint8_t writeType_ = 0xC0;     // disc page byte 2: 0xC0 track-at-once, 0 disc-at-once
    uint8_t sessionFormat_ = 0;    // disc page byte 3: the table-of-contents disc type
    uint8_t trackSelector_ = 0;    // disc page byte 18
    uint8_t pendingForm_ = 0x10;   // track page byte 4 for the next track
    uint8_t pendingMethod_ = 0;    // track page byte 5
    uint32_t packetSize_ = 0;
    uint8_t page20Value_ = 0;
    bool writeCache_ = false;
};

// Ricoh RO-1420C / Acer CR-1420C.
class RicohRecorder : public Recorder {
public:
    RicohRecorder(const DeviceConfig& config, const ModelInfo& m) : Recorder(config, m) {}

protected:
    bool Vendor(Ctx& c) override;
    DataDir VendorDirection(uint8_t op) const override;
    bool SensePage(uint8_t code, uint8_t pageControl, std::vector<uint8_t>& page) override;
    bool SelectPage(Ctx& c, const uint8_t* page, uint32_t len) override;
    std::vector<uint8_t> PageCodes() const override { return {0x31}; }
    uint8_t MediumKindBits() const override;
    bool HostAudioBigEndian() const override { return true; }

private:
    int pageSpeed_ = 2;  // the speed nibble as written (0 = the drive's choice)
};

// Philips CDD521 / CDD522 / CDD2000 (IMS or PHILIPS) and HP C4324/C4325.
class ImsRecorder : public Recorder {
public:
    ImsRecorder(const DeviceConfig& config, const ModelInfo& m) : Recorder(config, m) {}

protected:
    bool Vendor(Ctx& c) override;
    DataDir VendorDirection(uint8_t op) const override;
    bool SensePage(uint8_t code, uint8_t pageControl, std::vector<uint8_t>& page) override;
    bool SelectPage(Ctx& c, const uint8_t* page, uint32_t len) override;
    std::vector<uint8_t> PageCodes() const override;
    bool HostAudioBigEndian() const override { return true; }
};

// Yamaha CDR100 / CDR102.
class YamahaRecorder : public Recorder {
public:
    YamahaRecorder(const DeviceConfig& config, const ModelInfo& m) : Recorder(config, m) {}

protected:
    bool Vendor(Ctx& c) override;
    DataDir VendorDirection(uint8_t op) const override;
    bool SensePage(uint8_t code, uint8_t pageControl, std::vector<uint8_t>& page) override;
    bool SelectPage(Ctx& c, const uint8_t* page, uint32_t len) override;
    std::vector<uint8_t> PageCodes() const override { return {0x31, 0x32}; }
    bool BlankTocNamesArea() const override { return false; }
    void Inquiry(const ScsiRequest& rq, ScsiReply& rp) override;

private:
    uint8_t page32_[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace vxrec
