// The emissive colour times the glow map, as the main-pass programs (blinn1, blinn2, blinn1w,
// blinn2w) compute it: included in their main, where it declares float3 emissive from the
// texture coordinates i.uv, the Emissive constant and the EmissiveMap and GlowMap samplers. The
// variants leave out the reads the element allows.
#if defined(GLOW_IN_EMISSIVE_ALPHA)
    // The grey glow map rides in the emissive map's alpha: one texture read instead of two.
    float4 glowing = tex2D(EmissiveMap, i.uv);
    float3 emissive = (glowing.rgb + Emissive.rgb) * glowing.a;
#elif defined(NO_GLOW_MAP)
    // The glow map is the opaque white default, which would multiply by one.
    float3 emissive = tex2D(EmissiveMap, i.uv).rgb + Emissive.rgb;
#else
    float3 emissive = (tex2D(EmissiveMap, i.uv).rgb + Emissive.rgb) * tex2D(GlowMap, i.uv).rgb;
#endif
