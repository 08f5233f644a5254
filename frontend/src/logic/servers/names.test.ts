import { describe, expect, it } from "vitest";
import { flagEmoji, flagFromName, guessCountry } from "./names";

describe("flagFromName", () => {
  it.each([
    ["🇩🇪 Frankfurt", { flag: "🇩🇪", countryCode: "de", rest: "Frankfurt" }],
    ["  🇳🇱Amsterdam  ", { flag: "🇳🇱", countryCode: "nl", rest: "Amsterdam" }],
    ["🇺🇸", { flag: "🇺🇸", countryCode: "us", rest: "" }],
    ["Нидерланды", { rest: "Нидерланды" }],
    ["🏳️ Free", { flag: "🇫🇲", countryCode: "fm", rest: "🏳️ Free" }],
    ["Free 🏳", { flag: "🇫🇲", countryCode: "fm", rest: "Free 🏳" }],
    ["🏳️‍🌈 Pride", { rest: "🏳️‍🌈 Pride" }],
    ["Berlin 🇩🇪", { rest: "Berlin 🇩🇪" }],
  ])("%j", (name, expected) => {
    expect(flagFromName(name)).toEqual(expected);
  });
});

describe("guessCountry", () => {
  it.each([
    ["Нидерланды", "nl"],
    ["Германия 2", "de"],
    ["США Нью-Йорк", "us"],
    ["USA-1", "us"],
    ["us west", "us"],
    ["United Kingdom", "gb"],
    ["UK London", "gb"],
    ["Türkiye", "tr"],
    ["Москва", "ru"],
    ["Europe mix", "eu"],
    ["Server at home", "at"],
    ["DE1", undefined],
    ["de_1", undefined],
    ["Unknown place", undefined],
    ["", undefined],
  ])("%j → %s", (name, expected) => {
    expect(guessCountry(name)).toBe(expected);
  });

  it("takes the first pattern in table order", () => {
    expect(guessCountry("Germany via Netherlands")).toBe("de");
    expect(guessCountry("Netherlands via Germany")).toBe("de");
  });
});

describe("flagEmoji", () => {
  it.each([
    ["de", "🇩🇪"],
    ["GB", "🇬🇧"],
    ["fM", "🇫🇲"],
    ["d", ""],
    ["deu", ""],
    ["1a", ""],
    ["дe", ""],
  ])("%j → %j", (code, expected) => {
    expect(flagEmoji(code)).toBe(expected);
  });
});
