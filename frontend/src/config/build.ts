// The build-time settings (config/*.json), put into the bundle by the page build.

export interface BuildConfig {
  identifier: string;
  productName: string;
  version: string;
  deepLinkScheme: string;
  subscriptionHost: string;
  probeEndpoints: string[];
  services: {
    videoDomain: string;
    chatHost: string;
    telegramDomain: string;
    xDomain: string;
    grokDomain: string;
    instagramDomain: string;
    facebookDomain: string;
  };
  presenceHost: string;
  zapret: { url: string; sha256: string; mediaDomain: string };
  telegram: { linkHost: string; wsDomainSuffix: string };
  bot: { link: string; referralLink: string; subscriptionLink: string };
}

declare const __ZELVIK_CONFIG__: BuildConfig;

export const buildConfig: Readonly<BuildConfig> = Object.freeze(__ZELVIK_CONFIG__);
