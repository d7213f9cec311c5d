struct SPRITE_VERTEX { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
SPRITE_VERTEX main(SPRITE_VERTEX v) { return v; }
