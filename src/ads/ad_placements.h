// The moments the app shows ads, each through the AdMob manager when it exists, else through the
// Facebook manager, else not at all. None of them waits for an ad.
#pragma once

namespace ludo {

class Engine;

// The main menu first runs: the banner goes off (hidden on AdMob, disposed on Facebook).
void AdsMenuStarted(Engine& engine);
// A table-selection screen opens: a rewarded video.
void AdsTableScreenOpened(Engine& engine);
// The match table first runs: a banner at the bottom.
void AdsMatchStarted(Engine& engine);
// The match result window is shown: an interstitial.
void AdsResultShown(Engine& engine);

}  // namespace ludo
