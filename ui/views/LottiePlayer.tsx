import lottie, {
  type AnimationItem,
} from "lottie-web/build/player/lottie_light";
import { useEffect, useRef } from "preact/hooks";

interface LottiePlayerProps {
  /** The animation's JSON, shared by every player of it. */
  animation: object;
  /** Loop from the start, or rest on the first frame. */
  playing: boolean;
  class?: string;
}

/**
 * Plays a Lottie animation as SVG (the light player: SVG only, no expressions, nothing
 * evaluated). The player is built only once its box first comes near the visible area, so a
 * conversation of thousands of entries builds the few animations that are looked at.
 */
export function LottiePlayer({
  animation,
  playing,
  class: extra,
}: LottiePlayerProps) {
  const box = useRef<HTMLDivElement>(null);
  const item = useRef<AnimationItem | null>(null);
  const wantsPlaying = useRef(playing);
  wantsPlaying.current = playing;

  useEffect(() => {
    const container = box.current!;
    const build = () => {
      item.current = lottie.loadAnimation({
        container,
        renderer: "svg",
        loop: true,
        autoplay: false,
        animationData: animation,
        rendererSettings: { preserveAspectRatio: "xMidYMid meet" },
      });
      // Whole frames only, at the animation's own 30 a second: the player would otherwise draw
      // an in-between frame at every display frame, each a new frame of the whole window for
      // the engine to composite.
      item.current.setSubframe(false);
      show(item.current, wantsPlaying.current);
    };
    const watcher = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        watcher.disconnect();
        build();
      },
      { rootMargin: "200px" },
    );
    watcher.observe(container);
    return () => {
      watcher.disconnect();
      item.current?.destroy();
      item.current = null;
    };
  }, [animation]);

  useEffect(() => {
    if (item.current) show(item.current, playing);
  }, [playing]);

  return <div ref={box} class={extra} />;
}

function show(item: AnimationItem, playing: boolean) {
  if (playing) item.goToAndPlay(0, true);
  else item.goToAndStop(0, true);
}

/**
 * Holds every animation still (or lets them go on). Under the settings dialog's blur a
 * moving robot costs a full redraw of the blurred layer at every frame, for nothing anyone
 * can follow.
 */
export function holdAnimations(held: boolean): void {
  // The player has these (lottie-web 5.13) but its type declarations do not list them.
  const player = lottie as typeof lottie & { freeze(): void; unfreeze(): void };
  if (held) player.freeze();
  else player.unfreeze();
}
