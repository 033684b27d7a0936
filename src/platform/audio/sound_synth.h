// The game's sounds, made at start-up from simple recipes (tones, sweeps, noise) rather than
// shipped as files. Clip names are the ones the scene's sound sources play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ludo {

namespace clips {
inline const std::string Move = "MoveSound";
inline const std::string PawnOpen = "PawnOpenSound";
inline const std::string Killed = "killedPawnSound";
inline const std::string InHome = "inHomeSound";
inline const std::string Protected = "ProtectedPlaceSound";
inline const std::string ClockWarning = "ClockWarningSound";
inline const std::string MyTurn = "MyTurnSound";
inline const std::string OppoTurn = "OppoTurnSound";
inline const std::string Win = "WinSound";
inline const std::string Lose = "LoseSound";
inline const std::string PlayerLeft = "PlayerLeftRoomAudio";
inline const std::string DiceRoll = "DiceRollSound";
inline const std::string Click = "ClickSound";
}  // namespace clips

// Every clip name the synthesiser knows.
const std::vector<std::string>& allClipNames();

// Mono signed 16-bit samples of a clip at the given rate; empty for an unknown name.
std::vector<std::int16_t> synthesizeClip(const std::string& name, int sampleRate);

}  // namespace ludo
