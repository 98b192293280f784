/*
 * Builds the complete sound bank as one run of encoded patches. The templates are grouped by
 * category, their names and sounds are claimed first, and variations then fill each category up to
 * its planned count. The finished sounds are dealt out over ten banks, one tenth of each category
 * per bank, with the Motion sounds last as the user bank. One Namer and one TakenSounds are shared
 * by the whole build, so each variation depends on those made before it, and a change of order
 * changes the result. The category lookups at the end repeat the same layout arithmetic and have
 * to stay in step with it.
 */
#include "FactoryBank.h"

#include "CalibratedLevels.h"
#include "Prng.h"
#include "SoundIdentity.h"
#include "SoundTemplates.h"
#include "Variation.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>

namespace factorybank {

namespace {

using A = Axis;

// One category's share of the bank. The axes are the directions its variations may take; the list
// must not be empty, because variation divides by its size.
struct CategoryPlan {
    Category category;
    const char* name;
    int count; // programs in the 1,000 factory programs; a multiple of ten (one tenth per bank)
    std::vector<Axis> axes;
};

// Every factory bank holds one tenth of each category, in this order; bank 0 holds
// the hand-written sounds themselves and banks 1..9 their variations. The Motion
// sounds fill the user bank.
const std::vector<CategoryPlan>& plans() {
    // Built once, on first use, so references into it stay valid. The counts add up to 1,000, that
    // is 100 per bank; raising one means lowering another, or buildFactoryBank throws.
    static const std::vector<CategoryPlan> kPlans = {
        {Category::Synths,
         "Synths",
         80,
         {A::Bright, A::Dark, A::Fast, A::Slow, A::Long, A::Wide, A::Vibe, A::Pwm, A::Reso,
          A::Punch, A::Soft, A::Sweep, A::Touch, A::High, A::Low}},
        {Category::Basses,
         "Basses",
         110,
         {A::Bright, A::Dark, A::Short, A::Long, A::Wide, A::Reso, A::Punch, A::Soft, A::Low,
          A::High, A::Glide, A::Unison, A::Touch}},
        {Category::Leads,
         "Leads",
         90,
         {A::Bright, A::Dark, A::Wide, A::Vibe, A::Reso, A::Glide, A::Unison, A::High, A::Low,
          A::Soft, A::Punch, A::Pwm}},
        {Category::Pads,
         "Pads",
         90,
         {A::Bright, A::Dark, A::Slow, A::Fast, A::Long, A::Wide, A::Vibe, A::Pwm, A::Sweep, A::Air,
          A::High, A::Low, A::Reso}},
        {Category::Strings,
         "Strings",
         70,
         {A::Bright, A::Dark, A::Slow, A::Fast, A::Long, A::Wide, A::Vibe, A::Pwm, A::High, A::Low,
          A::Touch, A::Soft}},
        {Category::Brass,
         "Brass",
         70,
         {A::Bright, A::Dark, A::Slow, A::Fast, A::Wide, A::Punch, A::Soft, A::Vibe, A::High,
          A::Low, A::Touch}},
        {Category::Keys,
         "Keys",
         80,
         {A::Bright, A::Dark, A::Short, A::Long, A::Wide, A::Punch, A::Soft, A::Touch, A::High,
          A::Low, A::Vibe}},
        {Category::Organs,
         "Organs",
         50,
         {A::Bright, A::Dark, A::Vibe, A::Wide, A::High, A::Low, A::Short, A::Pwm, A::Slow}},
        {Category::Bells,
         "Bells",
         60,
         {A::Bright, A::Dark, A::Short, A::Long, A::Wide, A::High, A::Low, A::Reso, A::Vibe}},
        {Category::Plucks,
         "Plucks",
         70,
         {A::Bright, A::Dark, A::Short, A::Long, A::Wide, A::Reso, A::Punch, A::Soft, A::High,
          A::Low, A::Touch}},
        {Category::Sync,
         "Sync sounds",
         50,
         {A::Bright, A::Dark, A::Fast, A::Slow, A::Glide, A::Vibe, A::High, A::Low, A::Reso,
          A::Unison, A::Touch}},
        {Category::Winds,
         "Winds",
         50,
         {A::Bright, A::Dark, A::Vibe, A::Air, A::Slow, A::Fast, A::High, A::Low, A::Soft,
          A::Touch}},
        {Category::Voices,
         "Voices",
         30,
         {A::Bright, A::Dark, A::Slow, A::Vibe, A::Air, A::Wide, A::High, A::Low, A::Sweep, A::Long,
          A::Reso}},
        {Category::Effects,
         "Effects",
         60,
         {A::Bright, A::Dark, A::Slow, A::Fast, A::Reso, A::Sweep, A::High, A::Low, A::Long,
          A::Short}},
        {Category::Percussion,
         "Percussion",
         40,
         {A::Bright, A::Dark, A::Short, A::Long, A::Reso, A::High, A::Low, A::Punch, A::Soft,
          A::Touch}},
    };
    return kPlans;
}

constexpr std::size_t kNameLength = 8;
constexpr int kBanks = 10;
constexpr int kSecondAxisPercent = 45;
constexpr int kDraws = 8;
// Keeps the seeds of different draws apart: variation 3 uses 3 in the first draw and 1003 in the
// second. Variation numbers stay far below 1000, since the largest category has 110 programs.
constexpr int kDrawSeedStride = 1000;

std::vector<const SoundTemplate*> templatesOf(Category category) {
    std::vector<const SoundTemplate*> out;
    // The order of the lists, then of the rows in each, fixes the order of the templates and with
    // it the program numbers.
    for (const auto list :
         {synthTemplates(), ensembleTemplates(), keyTemplates(), effectTemplates()})
        for (const SoundTemplate& t : list)
            if (t.category == category) out.push_back(&t);
    return out;
}

// Hands out the names: every template's own name first, then for each variation
// the first free "ADJ NOUN" or "ADJNOUN" of its direction, else a noun numbered.
class Namer {
public:
    static std::vector<std::string> split(std::string_view list) {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start <= list.size()) {
            // At the last noun find returns npos, and min turns that into the end of the list. For
            // "AIR|PAD" the bars are at 3 and 7; start then becomes 8, past the length of 7, and
            // the loop ends.
            const std::size_t bar = std::min(list.find('|', start), list.size());
            out.emplace_back(list.substr(start, bar - start));
            start = bar + 1;
        }
        return out;
    }

    // A clash here is a mistake in the tables, so it stops the build and does not pick another
    // name.
    void reserve(const std::string& name) {
        if (name.size() > kNameLength || !take(name))
            throw std::logic_error("sound template name too long or used twice: " + name);
    }

    std::string name(std::string_view nounList, std::span<const std::string_view> adjectives) {
        const std::vector<std::string> nouns = split(nounList);
        // Adjectives come in the outer loop, so an earlier one is tried with every noun before the
        // next gets a turn. With SLOW and "STRGS|STR", both forms with STRGS are too long (10 and
        // 9 characters), and "SLOW STR" fits exactly.
        for (const std::string_view adj : adjectives) {
            for (const std::string& noun : nouns) {
                for (const std::string& candidate :
                     {std::string(adj) + " " + noun, std::string(adj) + noun}) {
                    // The length is tested first, so a candidate that is too long is never
                    // recorded as used.
                    if (candidate.size() <= kNameLength && take(candidate)) return candidate;
                }
            }
        }
        // This loop has no upper limit. It relies on at least one noun of six letters or fewer,
        // since the space and the digit take two of the eight characters.
        for (int k = 2;; ++k) {
            for (const std::string& noun : nouns) {
                const std::string candidate = noun + " " + std::to_string(k);
                if (candidate.size() <= kNameLength && take(candidate)) return candidate;
            }
        }
    }

private:
    // "SLOW PAD" and "SLOWPAD" count as one name.
    bool take(const std::string& name) {
        std::string key;
        for (const char c : name)
            if (c != ' ') key.push_back(c);
        // Checks and claims in one step: insert reports false when the key was already there.
        return used_.insert(key).second;
    }

    std::set<std::string> used_;
};

SoundDesign baseSound(const SoundTemplate& t) {
    // Starts from a fresh basic sound on every call, so changes made to one variation never reach
    // the next.
    SoundDesign s = SoundDesign::basic();
    t.shape(s);
    s.name = t.name;
    return s;
}

// The sounds made so far, for keeping every new one apart from them.
class TakenSounds {
public:
    bool near(const SoundDesign& s) const {
        const SoundIdentity id = identityOf(s);
        return std::any_of(taken_.begin(), taken_.end(), [&](const SoundIdentity& other) {
            // Strictly less: a sound exactly at the limit counts as different.
            return soundDistance(id, other) < kSameSoundDistance;
        });
    }
    void take(const SoundDesign& s) { taken_.push_back(identityOf(s)); }

private:
    // Takes a copy, so settling the envelopes leaves the caller's sound alone. Settling is also
    // the first step in append, so sounds are compared with the envelopes they will have in the
    // bank.
    static SoundIdentity identityOf(SoundDesign s) {
        s.settleEnvelopes();
        const auto bytes = s.encode();
        return soundIdentity(bytes);
    }

    std::vector<SoundIdentity> taken_;
};

// Variation v (1, 2, ...) of a template: each variation of one template leads with
// a different direction (in an order fixed per template), sometimes with a second one.
// A variation that lands on a sound already in the bank gives way to the next
// direction, then to the next draw.
SoundDesign variation(const SoundTemplate& t, const CategoryPlan& plan, int v, Namer& namer,
                      TakenSounds& taken) {
    std::vector<Axis> order = plan.axes;
    // Seeded with the template's name and 0, a number no variation uses, so every variation of
    // this template sees the same shuffled order and can index into it.
    Prng shuffle(seedFor(t.name, 0));
    for (std::size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[static_cast<std::size_t>(shuffle.range(0, static_cast<int>(i)))]);

    const std::size_t n = order.size();
    for (int draw = 0; draw < kDraws; ++draw) {
        for (std::size_t shift = 0; shift < n; ++shift) {
            SoundDesign s = baseSound(t);
            // Seeded anew for each attempt. The shift is not part of the seed, so within one draw
            // the attempts start from the same random sequence and differ in their leading
            // direction.
            Prng prng(seedFor(t.name, v + kDrawSeedStride * draw));
            // With ten directions, variation 3 starts at index 2, and variation 11 comes round to
            // index 0 again.
            std::size_t first = (static_cast<std::size_t>(v - 1) + shift) % n;
            std::size_t tries = 0;
            // A direction that applyAxis turns down for this sound is passed over for the next in
            // the order. After n refusals the search is back where it began and stops.
            while (tries < n && !applyAxis(order[first], s, prng)) {
                first = (first + 1) % n;
                ++tries;
            }
            const Axis lead = order[first];
            // Later draws always add a second direction.
            if (draw > 0 || prng.chance(kSecondAxisPercent)) {
                const Axis second =
                    order[static_cast<std::size_t>(prng.range(0, static_cast<int>(n) - 1))];
                // A second pick that equals or opposes the lead is dropped and not drawn again, so
                // the sound then keeps its single direction.
                if (second != lead && !opposite(second, lead)) applyAxis(second, s, prng);
            }
            // Tested before a name is asked for, so rejected attempts use up no names.
            if (taken.near(s)) continue;
            s.name = namer.name(t.nouns, adjectivesOf(lead));
            taken.take(s);
            return s;
        }
    }
    // Reached after eight draws over every direction. It stops the build, so a near duplicate is
    // not let in.
    throw std::logic_error(std::string("no distinct variation left for ") + t.name);
}

// A sound's last steps: its envelopes settled, then its level, measured when the
// sound has been measured, else estimated.
void append(std::vector<std::uint8_t>& out, SoundDesign s) {
    s.settleEnvelopes();
    s.balanceLevel();
    // The key is taken after settling and balancing, so those two steps must come first. A
    // measured entry replaces just the two level values; without one, the estimate from
    // balanceLevel stands.
    if (const auto level = calibratedLevel(levelKey(s.encode()))) {
        s.vca1Level = level->vca1Level;
        s.env2.amplitude = level->env2Amplitude;
    }
    const auto bytes = s.encode();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::vector<std::uint8_t> buildFactoryBank() {
    Namer namer;
    std::vector<std::vector<const SoundTemplate*>> templates;
    for (const CategoryPlan& plan : plans())
        templates.push_back(templatesOf(plan.category));
    const auto motion = templatesOf(Category::Motion);
    // All template names are claimed before any variation is named. Otherwise a variation could
    // take one first, and reserve would throw.
    for (const auto& list : templates)
        for (const SoundTemplate* t : list)
            namer.reserve(t->name);
    for (const SoundTemplate* t : motion)
        namer.reserve(t->name);

    // Per category, its programs in order: the templates, then their first
    // variations, their second variations and so on.
    TakenSounds taken;
    // Every template, Motion included, is entered before the first variation is made, so
    // variations keep their distance from all hand-written sounds and not only from those of their
    // own category.
    for (const auto& list : templates)
        for (const SoundTemplate* t : list)
            taken.take(baseSound(*t));
    for (const SoundTemplate* t : motion)
        taken.take(baseSound(*t));

    std::vector<std::vector<SoundDesign>> sounds;
    for (std::size_t c = 0; c < plans().size(); ++c) {
        const CategoryPlan& plan = plans()[c];
        const auto& list = templates[c];
        // An empty list must stop here, because its size is a divisor below.
        if (list.empty() || plan.count % kBanks != 0)
            throw std::logic_error(std::string("bad category plan: ") + plan.name);
        std::vector<SoundDesign> designs;
        for (int i = 0; i < plan.count; ++i) {
            const auto& t = *list[static_cast<std::size_t>(i) % list.size()];
            // With seven templates, programs 0 to 6 get v = 0 and are the templates themselves;
            // program 9 is template 2 with v = 1, its first variation.
            const int v = i / static_cast<int>(list.size());
            designs.push_back(v == 0 ? baseSound(t) : variation(t, plan, v, namer, taken));
        }
        sounds.push_back(std::move(designs));
    }

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(kBankPatchCount * kPatchSize));
    for (int bank = 0; bank < kBanks; ++bank) {
        for (std::size_t c = 0; c < plans().size(); ++c) {
            // With 9 programs per bank, bank 2 takes sounds 18 to 26 of that category.
            const int perBank = plans()[c].count / kBanks;
            for (int i = 0; i < perBank; ++i)
                append(out, sounds[c][static_cast<std::size_t>(bank * perBank + i)]);
        }
    }
    // Has to run before the Motion sounds are appended, while out holds only the factory programs.
    if (out.size() != static_cast<std::size_t>(kFactoryPatchCount * kPatchSize) ||
        motion.size() != static_cast<std::size_t>(kUserBankPatchCount))
        throw std::logic_error("category counts do not fill the banks");
    // Motion sounds go in as written, without variations, after all factory banks.
    for (const SoundTemplate* t : motion)
        append(out, baseSound(*t));
    return out;
}

std::string categoryOfProgram(int program) {
    if (program >= kFactoryPatchCount) return categoryNames().back();
    // Finds the place inside a bank and subtracts each category's share until it fits. Program 219
    // is at place 19; minus 8 Synths leaves 11, which is not below the 11 Basses; minus those
    // leaves 0, so it belongs to Leads.
    int within = program % (kFactoryPatchCount / kBanks);
    for (const CategoryPlan& plan : plans()) {
        const int perBank = plan.count / kBanks;
        if (within < perBank) return plan.name;
        within -= perBank;
    }
    return {};
}

std::vector<std::string> categoryNames() {
    std::vector<std::string> out;
    for (const CategoryPlan& plan : plans())
        out.emplace_back(plan.name);
    // Must stay last: categoryOfProgram takes the final entry as the name for every program past
    // the factory banks.
    out.emplace_back("Motion (user bank)");
    return out;
}

} // namespace factorybank
