import { useRef } from "preact/hooks";

import robot from "../../assets/animations/robot.json";
import { LottiePlayer } from "./LottiePlayer";

interface AvatarProps {
  /** Whether the entry is the last of the list. */
  last: boolean;
}

/**
 * The robot beside an answer. It loops only when its entry was the last one as its view
 * appeared and has stayed so; once the entry stops being the last it rests on its first
 * frame for good, even if deletions make it the last again.
 */
export function Avatar({ last }: AvatarProps) {
  const firstLast = useRef(last);
  const changed = useRef(false);
  if (last !== firstLast.current) changed.current = true;
  return (
    <LottiePlayer
      animation={robot}
      playing={last && !changed.current}
      class="h-full w-full"
    />
  );
}
