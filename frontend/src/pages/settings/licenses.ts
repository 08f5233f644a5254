// The notices of the components shipped with the application.
export interface Notice {
  heading: string;
  text: string;
}

export const NOTICES: readonly Notice[] = [
  {
    heading: "Zapret — bol-van; WinDivert — basil00",
    text: 'The Zapret package is distributed under the MIT License: permission is hereby granted, free of charge, to any person obtaining a copy of this software, to deal in the Software without restriction, subject to including the copyright notice and this permission notice in all copies. WinDivert is distributed under the GNU Lesser General Public License version 3 (or, at your option, the GNU General Public License version 2). THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.',
  },
  {
    heading: "Telegram WebSocket proxy — the Zelvik VPN developers",
    text: 'The local Telegram WebSocket proxy is written by the Zelvik VPN developers as part of the client and is distributed under the MIT License: the above copyright notice and this permission notice shall be included in all copies or substantial portions of the Software. THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.',
  },
  {
    heading: "Manrope — The Manrope Project Authors",
    text: "Copyright 2019 The Manrope Project Authors. This Font Software is licensed under the SIL Open Font License, Version 1.1.",
  },
  {
    heading: "Twemoji Country Flags — TalkJS; Twemoji — Twitter, Inc and other contributors",
    text: "The flag font is a subset of Twemoji Mozilla, packaged by country-flag-emoji-polyfill (MIT License, Copyright (c) 2022 TalkJS). The emoji art comes from Twemoji, Copyright Twitter, Inc and other contributors, licensed under CC-BY 4.0.",
  },
];
