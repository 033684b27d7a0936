/*
 * Holds the name pools and opponent slots of a match, and answers questions about the signed-in
 * player from the engine's settings. The constructor copies the fixed name tables and makes three
 * opponent slots; resetAllData returns those slots and the match flags to their starting values
 * but leaves the pools, the game type and PowerfulPlayerMoves alone. Identity and balances are not
 * cached: each getter reads the settings again, so a newly stored value shows on the next call.
 */
#include "foundations/game_manager.h"

#include "foundations/static_strings.h"
#include "platform/engine/parse_number.h"
#include "platform/engine/settings_store.h"

namespace ludo {
namespace {

// Display names of bots at paid tables, picked through the room's name indices.
const char* const kBotNames[] = {
    "Aarav", "Vivaan", "Aditya", "Vihaan", "Arjun", "Sai", "Reyansh", "Ayaan", "Krishna", "Ishaan",
    "Shaurya", "Atharv", "Advik", "Pranav", "Advaith", "Aryan", "Dhruv", "Kabir", "Ritvik", "Aarush",
    "Kayaan", "Darsh", "Veer", "Rudra", "Ansh", "Laksh", "Parth", "Rohan", "Karan", "Nikhil",
    "Rahul", "Varun", "Siddharth", "Manav", "Yash", "Harsh", "Tanish", "Om", "Dev", "Neel",
    "Aanya", "Diya", "Saanvi", "Ananya", "Aadhya", "Pari", "Myra", "Sara", "Ira", "Anika",
    "Navya", "Kiara", "Riya", "Prisha", "Avni", "Meera", "Tara", "Isha", "Kavya", "Nisha",
    "Pooja", "Sneha", "Divya", "Shreya", "Anjali", "Priya", "Neha", "Simran", "Tanvi", "Aditi",
    "Zoya", "Fatima", "Imran", "Farhan", "Salman", "Arif", "Ravi", "Suresh", "Mahesh", "Ganesh",
    "Deepak", "Amit", "Sunil", "Vijay", "Ajay", "Sanjay", "Raj", "Mohan", "Gopal", "Lakshmi",
    "Sita", "Radha", "Uma",
};

// Display names of computer players at free tables. Clients name a seat by its index here (room
// property "indices"), so every client holds this exact list: its order and 30 entries, "Kriti"
// twice included.
const char* const kComputerNames[] = {
    "Arnav", "Bhavya", "Chirag", "Daksh", "Esha", "Farah", "Gaurav", "Hema", "Indra", "Jatin",
    "Kriti", "Lalit", "Mira", "Naman", "Ojas", "Pallavi", "Qadir", "Rekha", "Sameer", "Trisha",
    "Uday", "Vani", "Waseem", "Yamini", "Zubin", "Asha", "Bharat", "Chetan", "Kriti", "Devika",
};

// The braces select the iterator-range constructor, since these pointers do not convert to
// std::string.
std::vector<std::string> toVector(const char* const* begin, const char* const* end) {
    return {begin, end};
}

}  // namespace

// Three slots cover the opponents at a four-player table. The engine is kept as a plain pointer,
// so it must outlive this object.
GameManager::GameManager(Engine& engine)
    : BotNames(toVector(std::begin(kBotNames), std::end(kBotNames))),
      ComputerNames(toVector(std::begin(kComputerNames), std::end(kComputerNames))),
      opponentsAvatars(3), opponentsNames(3), opponentsIDs(3), engine_(&engine) {
    // Adding or dropping a name stops the build here, but a reordering would still compile.
    static_assert(std::size(kBotNames) == 93);
    static_assert(std::size(kComputerNames) == 30);
}

// Assigning new vectors restores the length of three and drops the old picture references.
// readyPlayersCount restarts at 1, not 0.
void GameManager::resetAllData() {
    gameSceneStarted = false;
    readyPlayersCount = 1;
    opponentsIDs = std::vector<std::string>(3);
    opponentsAvatars = std::vector<PicturePtr>(3);
    opponentsNames = std::vector<std::string>(3);
    currentPlayersCount = 0;
    readyToAnimateCoins = false;
    opponentDisconnected = false;
    offlineMode = false;
}

std::string GameManager::GetUserID() const { return engine_->settings().GetString(StaticStrings::UserId); }

std::string GameManager::GetPlayerName() const {
    return engine_->settings().GetString(StaticStrings::Username);
}

// The balance is stored as text. A missing or unreadable value comes back as 0, so callers cannot
// tell it from an empty balance.
int GameManager::GetCoins() const {
    return parseNumber<int>(engine_->settings().GetString(StaticStrings::Coins), PlusSign::Accepted).value_or(0);
}

int GameManager::GetBonus() const {
    return parseNumber<int>(engine_->settings().GetString(StaticStrings::Bonus), PlusSign::Accepted).value_or(0);
}

// Returns the size of the name pool in use, 30 for free play and 93 otherwise, not the number of
// opponents seated.
int GameManager::GetOpponentCount() const {
    return static_cast<int>(isFreePlay ? ComputerNames.size() : BotNames.size());
}

std::string GameManager::getGameTypeString() const {
    switch (MyGameType) {
        case ludo::MyGameType::TwoPlayer: return "111";
        case ludo::MyGameType::FourPlayer: return "222";
        case ludo::MyGameType::Private: return "333";
    }
    // Reached only if the field holds a number outside the three enumerators.
    return "444";
}

// The upper bound of range is exclusive, so an empty list gives 1 to 6. Otherwise one entry is
// picked at random and stays in the list: with {6, 6, 3}, a 6 comes up two times in three on
// average.
int GameManager::playerSteps() {
    if (PowerfulPlayerMoves.empty()) return engine_->random().range(1, 7);
    return PowerfulPlayerMoves[static_cast<std::size_t>(
        engine_->random().range(0, static_cast<int>(PowerfulPlayerMoves.size())))];
}

}  // namespace ludo
