// The board's sounds: one on a pass and another on a fail, so that an operator who looks away
// still hears how a unit ended. The program rings the display's bell; tests record the sounds.
#pragma once

enum class Chime {
    Pass,  // one ring
    Fail,  // three rings
};

class IStationSound {
public:
    virtual ~IStationSound() = default;
    // Returns at once; the sound plays on.
    virtual void Play(Chime chime) = 0;
};

// QApplication::beep: the display's bell, which needs no sound library or file.
class CBellSound final : public IStationSound {
public:
    void Play(Chime chime) override;
};
