import dots from "../../assets/animations/waiting-dots.json";
import { LottiePlayer } from "./LottiePlayer";

/** The five hopping dots shown while an answer waits for its first chunk. */
export function WaitingDots() {
  return <LottiePlayer animation={dots} playing class="h-16 w-16" />;
}
