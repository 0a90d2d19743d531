// The emulated CD-ROM reader (device kind "cdrom"): table of contents, data and CD-DA reads,
// sub-channel, audio play and the tray, over the disc in its tray.
//
// Bus description values of its own:
//   cdda = d8 | d4-10 | d4-12 | none   the vendor CD-DA read it answers (default from the
//                                      vendor: NEC d4-10; MATSHITA, CREATIVE d4-12; others d8)
//   fulltoc = bcd | binary              how the full table of contents gives POINT and P-MSF
//                                      (default bcd)
#pragma once

#include "platform/devices/scsidevice.h"

namespace vx::dev {

class CdromReader : public ScsiDevice {
public:
    explicit CdromReader(const DeviceConfig& config);

    enum class CddaCommand { D8, D4Ten, D4Twelve, None };
    CddaCommand Cdda() const { return cdda_; }
    uint16_t BlockLength() const { return blockLength_; }

    void Execute(const ScsiRequest& rq, ScsiReply& rp) override;
    void Reset() override;
    void OnDiscChanged() override;

    // Audio status codes of READ SUB-CHANNEL.
    enum : uint8_t {
        kAudioPlaying = 0x11, kAudioPaused = 0x12, kAudioCompleted = 0x13, kAudioError = 0x14,
        kAudioNoStatus = 0x15,
    };

private:
    bool ReadyForDisc(ScsiReply& rp);
    void ReadBlocks(const ScsiRequest& rq, ScsiReply& rp, int64_t lba, uint32_t count);
    void ReadCdda(const ScsiRequest& rq, ScsiReply& rp, int64_t lba, uint32_t count, uint8_t sub);
    void ReadToc(const ScsiRequest& rq, ScsiReply& rp);
    void ReadSubChannel(const ScsiRequest& rq, ScsiReply& rp);
    void ModeSense(const ScsiRequest& rq, ScsiReply& rp, bool ten);
    void ModeSelect(const ScsiRequest& rq, ScsiReply& rp, bool ten);
    void StartStop(const ScsiRequest& rq, ScsiReply& rp);
    void Play(ScsiReply& rp, int64_t start, int64_t end);
    void PauseResume(const ScsiRequest& rq, ScsiReply& rp);
    int32_t PlayPosition();
    void StopPlay(uint8_t status);
    QPosition PositionAt(int32_t lba) const;

    CddaCommand cdda_;
    bool fullTocBcd_ = true;
    uint16_t blockLength_ = 2048;
    uint8_t density_ = 0;
    uint8_t volume_[4] = {0xFF, 0xFF, 0, 0};
    uint8_t portSelect_[4] = {0x01, 0x02, 0x00, 0x00};
    uint8_t audioStatus_ = kAudioNoStatus;
    int32_t playFrom_ = 0;
    int32_t playEnd_ = 0;
    int32_t position_ = 0;
    uint32_t playTick_ = 0;
};

} // namespace vx::dev
