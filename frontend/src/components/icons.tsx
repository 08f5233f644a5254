import type { ReactNode, SVGProps } from "react";

// The page's line icons: 24 x 24, stroke 1.8, round caps and joins, drawn in the current colour.
const PATHS = {
  home: <path d="M3 11.5 12 4l9 7.5M5.5 9.5V20h5v-5.5h3V20h5V9.5" />,
  globe: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M3 12h18M12 3c2.6 2.6 3.9 5.6 3.9 9s-1.3 6.4-3.9 9c-2.6-2.6-3.9-5.6-3.9-9S9.4 5.6 12 3Z" />
    </>
  ),
  gear: (
    <>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2.8v2.4M12 18.8v2.4M4.2 7.5l2.1 1.2M17.7 15.3l2.1 1.2M4.2 16.5l2.1-1.2M17.7 8.7l2.1-1.2M12 5.2a6.8 6.8 0 1 1 0 13.6 6.8 6.8 0 0 1 0-13.6Z" />
    </>
  ),
  refresh: <path d="M20 11a8 8 0 0 0-14.3-4.9L4 8M4 4v4h4M4 13a8 8 0 0 0 14.3 4.9L20 16m0 4v-4h-4" />,
  bolt: <path d="M13 2.5 4.5 13.5H12l-1 8 8.5-11H12l1-8Z" />,
  telegram: (
    <path d="M21 4.5 2.8 11.3c-.9.4-.9 1.2 0 1.5l4.6 1.4 1.7 5.4c.2.6.9.8 1.4.3l2.6-2.4 4.7 3.5c.6.4 1.4.1 1.5-.6L22 5.6c.2-.8-.4-1.4-1-1.1ZM7.4 14.2l10.3-6.6-7.9 7.6" />
  ),
  gift: <path d="M4 11h16v9H4v-9Zm-1-4h18v4H3V7Zm9 0v13M12 7c-1.5-3-5-3.5-5-1.2C7 7 9.5 7 12 7Zm0 0c1.5-3 5-3.5 5-1.2C17 7 14.5 7 12 7Z" />,
  arrowDown: <path d="M12 4v16m0 0-6-6m6 6 6-6" />,
  arrowUp: <path d="M12 20V4m0 0-6 6m6-6 6 6" />,
  signal: <path d="M5 19v-3M10 19v-7M15 19v-11M20 19V4" />,
  clock: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7v5l3.5 2" />
    </>
  ),
  chevron: <path d="m6 9 6 6 6-6" />,
  copy: <path d="M9 9h11v11H9V9Zm-4 6H4V4h11v1" />,
  close: <path d="M6 6l12 12M18 6 6 18" />,
  alert: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7.5v5.5M12 16.5v.01" />
    </>
  ),
  minus: <path d="M5 12h14" />,
  square: <rect x="5" y="5" width="14" height="14" rx="1.5" />,
  check: <path d="m5 12.5 4.5 4.5L19 7.5" />,
  link: <path d="M10 14a4 4 0 0 0 5.7 0l3.1-3.1a4 4 0 0 0-5.7-5.7L11.6 6.7M14 10a4 4 0 0 0-5.7 0l-3.1 3.1a4 4 0 0 0 5.7 5.7l1.5-1.5" />,
  clipboard: <path d="M9 4h6v3H9V4Zm-2 1.5H5.5V21h13V5.5H17M8.5 12h7M8.5 16h5" />,
  trash: <path d="M4 7h16M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10 11v5.5M14 11v5.5" />,
  headset: <path d="M4 14v-2a8 8 0 0 1 16 0v2M4 14h3v6H5.5A1.5 1.5 0 0 1 4 18.5V14Zm16 0h-3v6h1.5a1.5 1.5 0 0 0 1.5-1.5V14Z" />,
  megaphone: <path d="M4 10v4h3l8 4.5v-13L7 10H4Zm3 4 1.5 5.5h2.5L9.5 14.6M18.5 9.5a3 3 0 0 1 0 5" />,
  devices: <path d="M3 6h13v9H3V6Zm4 13h5M9.5 15v4M18 9h3v11h-3V9Z" />,
  gauge: <path d="M4.5 17a8.5 8.5 0 1 1 15 0M12 13.5l4-4.5M12 15a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3Z" />,
  download: <path d="M12 4v11m0 0-4.5-4.5M12 15l4.5-4.5M5 19.5h14" />,
} satisfies Record<string, ReactNode>;

export type IconName = keyof typeof PATHS;
export const ICON_NAMES = Object.keys(PATHS) as IconName[];

export function Icon({ name, size = 18, ...rest }: { name: IconName; size?: number } & SVGProps<SVGSVGElement>) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {PATHS[name]}
    </svg>
  );
}

// The product's mark: a shield with a turtle-shell pattern.
export function LogoMark({ size = 27 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false" className="logo-mark">
      <defs>
        <linearGradient id="zv-logo" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#7cf0c5" />
          <stop offset="1" stopColor="#4a8dff" />
        </linearGradient>
      </defs>
      <path d="M16 2.5 27 7v8.2c0 6.6-4.6 11.9-11 14.3C9.6 27.1 5 21.8 5 15.2V7l11-4.5Z" fill="url(#zv-logo)" />
      <path d="M16 9.5 21 12.4v5.8l-5 2.9-5-2.9v-5.8l5-2.9Z" fill="none" stroke="#0b1020" strokeWidth="1.8" strokeLinejoin="round" />
    </svg>
  );
}
