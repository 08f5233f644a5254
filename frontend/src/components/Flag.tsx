import { Icon } from "./icons";

// A server's flag in the bundled flag font, or a globe when it has none.
export function Flag({ flag }: { flag?: string }) {
  return flag ? (
    <span className="flag" aria-hidden="true">
      {flag}
    </span>
  ) : (
    <span className="flag flag-none" aria-hidden="true">
      <Icon name="globe" size={16} />
    </span>
  );
}
