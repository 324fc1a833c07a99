// Writes the demo show into a folder: three wave files of generated tones and
// the cue list "Demo.kiv", saved through the cue list document so the file is
// exactly what the program reads. The list GOes on the space bar. With --cues N it writes a bigger show of
// the same kind of rows instead (the start-up benchmark opens those).
// Usage: make_demo_show FOLDER [--cues N] [--name FILE.kiv]
//
// The wave cues name their files by absolute path: a relative name would be
// looked for in the sounds folder of the operator's settings, not beside the
// show.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/HotKey.h"
#include "lists/CuesDoc.h"
#include "platform/core/Keys.h"

namespace {

constexpr int kRate = 44100;

struct Tone {
    const char* file;
    double seconds;
    double hertz;
    // Slow swell of the level, in cycles per second (0: steady).
    double swell;
};

// Cue 1 and cue 2 are short, cue 3 is long enough to be faded out.
constexpr Tone kTones[] = {{"Tone 440 Hz.wav", 2.0, 440.0, 0.0},
                           {"Tone 660 Hz.wav", 2.0, 660.0, 0.0},
                           {"Drone 220 Hz.wav", 20.0, 220.0, 0.25}};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// A 16-bit stereo PCM file of a sine at about -12 dB, with 20 ms ramps at
// both ends so it starts and stops without a click.
bool WriteTone(const std::string& path, const Tone& tone) {
    const uint32_t frames = uint32_t(tone.seconds * kRate);
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 2);
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put16(out, 4);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    const double ramp = 0.02 * kRate;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        double gain = 0.25;
        gain *= std::min({1.0, double(i) / ramp, double(frames - 1 - i) / ramp});
        if (tone.swell > 0) gain *= 0.75 + 0.25 * std::sin(2 * M_PI * tone.swell * t);
        const auto sample =
            int16_t(std::lround(32767.0 * gain * std::sin(2 * M_PI * tone.hertz * t)));
        Put16(out, uint16_t(sample));
        Put16(out, uint16_t(sample));
    }
    // Written beside the final name and renamed, so a broken run leaves no half file.
    const std::string part = path + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        if (!file) return false;
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    return !ec;
}

// Group 1 only, at full level.
void PatchToGroupOne(CEffect* effect) {
    for (int group = 1; group <= CChannelMixer::kNormalChannels; ++group) {
        effect->m_assignments.SetAssignFlag(group, group == 1 ? 1 : 0);
        effect->m_assignments.SetVolumeLeft(group, CChannelMixer::kFullLevel);
        effect->m_assignments.SetVolumeRight(group, CChannelMixer::kFullLevel);
    }
}

class ShowWriter {
public:
    explicit ShowWriter(CCuesDoc& doc) : doc_(doc) {}

    // A row before the end-of-show row; null when the list refused it.
    CEffect* AddWave(const std::string& number, const std::string& path) {
        int row = doc_.AddEffect(doc_.GetEndIndex(), EFFECT_WAVE, number, path, false);
        CEffect* wave = doc_.GetList()->GetEffect(row);
        if (wave != nullptr) PatchToGroupOne(wave);
        return wave;
    }
    CEffect* Add(int type, const std::string& number) {
        std::unique_ptr<CEffect> effect = doc_.GetList()->CreateEffect(type);
        if (effect == nullptr) return nullptr;
        effect->m_strCueNumber = number;
        int row = doc_.InsertEffect(doc_.GetEndIndex(), std::move(effect), false);
        return doc_.GetList()->GetEffect(row);
    }
    // The first cue starts the second when it ends; the second starts the
    // third 1.5 s after it started; a GO on the fourth fades the third out
    // over 8 seconds.
    bool AddBlock(int first, const std::vector<std::string>& waves) {
        auto number = [first](int i) { return std::to_string(first + i); };
        CEffect* one = AddWave(number(0), waves[0]);
        CEffect* follow = Add(EFFECT_AUTOFOLLOW, "");
        CEffect* two = AddWave(number(1), waves[1]);
        CEffect* wait = Add(EFFECT_WAIT, "");
        CEffect* three = AddWave(number(2), waves[2]);
        auto* fade = dynamic_cast<CFadeEffect*>(Add(EFFECT_FADE, number(3)));
        if (!one || !follow || !two || !wait || !three || !fade) return false;
        wait->SetDuration(1500);
        fade->SetTarget(three);
        fade->SetFadeType(CFadeEffect::FADE_LINEAR);
        fade->SetDuration(8000);
        PatchToGroupOne(fade);
        fade->SetGroupVolume(1, 0, 0);
        fade->RefreshDescription();
        // What the operator's printed cue sheet carries besides the cues.
        one->m_strAct = "I";
        one->m_strScene = "1";
        one->m_strPage = std::to_string(first + 2);
        one->m_strNotes = "On the stage manager's call: house to half";
        three->m_strNotes = "Let it swell under the scene";
        fade->m_strNotes = "Fade with the blackout";
        return true;
    }

private:
    CCuesDoc& doc_;
};

// The space bar GOes the list: the keyboard GO a newcomer looks for.
void GoOnSpaceBar(CEffectList& list) {
    CHotKey go = list.GetHotKey(ACTION_GO_LIST);
    go.m_nVirtualKey = int(plat::vk::SPACE);
    go.m_bAlt = go.m_bCtrl = go.m_bShift = 0;
    go.m_bOnKeyDown = 1;
    go.m_nAction = ACTION_GO_LIST;
    list.SetHotKey(ACTION_GO_LIST, go);
    list.m_bKeyboardTriggers = 1;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "make_demo_show: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--cues N] [--name FILE.kiv]\n", argv[0]);
        return 2;
    }
    std::string name = "Demo.kiv";
    int cues = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--cues")
            cues = std::atoi(argv[i + 1]);
        else if (option == "--name")
            name = argv[i + 1];
        else
            return Fail("unknown option " + option);
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], ec);
    if (ec || (std::filesystem::create_directories(folder, ec), ec))
        return Fail("cannot make the folder " + std::string(argv[1]));

    std::vector<std::string> waves;
    for (const Tone& tone : kTones) {
        const std::string path = (folder / tone.file).string();
        if (!WriteTone(path, tone)) return Fail("cannot write " + path);
        waves.push_back(path);
    }

    const std::string show = (folder / name).string();
    {
        CCuesDoc doc;
        doc.m_bAutoDelete = false;
        ShowWriter writer(doc);
        // Four cue numbers to a block; the demo is one block.
        const int blocks = cues > 0 ? (cues + 3) / 4 : 1;
        for (int b = 0; b < blocks; ++b)
            if (!writer.AddBlock(1 + 4 * b, waves)) return Fail("the cue list refused a row");
        // The wave cues learn their lengths from their files; the file stores them.
        if (doc.GetList()->IntegrityCheck() != 1) return Fail("a wave cue does not play");
        doc.GetList()->RefreshDescriptions();
        // The list is known by its file's name (GO from the command line, triggers).
        doc.GetList()->SetName(std::filesystem::path(name).stem().string());
        GoOnSpaceBar(*doc.GetList());
        if (!doc.OnSaveDocument(show)) return Fail("cannot write " + show);
    }
    std::printf("make_demo_show: wrote %s\n", show.c_str());
    return 0;
}
